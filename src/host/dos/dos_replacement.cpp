#include "host/dos/dos_replacement.h"

#include <cstdint>

#include "common/failure.h"
#include "common/text.h"
#include "host/dos/dos_file.h"
#include "host/dos/file_service.h"

namespace ditdahs::dos {
namespace {

constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kHiddenAndSystem = 0x06;
constexpr std::uint8_t kNotAFile = 0x18;  // a volume label or a directory
constexpr std::uint8_t kArchive = 0x20;
constexpr std::uint8_t kKept = kHiddenAndSystem | kArchive;  // the new page takes them

// The names of the program's own files beside the page: "~DD", five
// hexadecimal digits, and ".NEW" for a new page being written or ".OLD" for
// the old page moved aside. The digits of a run's two names are the same.
constexpr char kPrefix[] = "~DD";
constexpr std::size_t kDigits = 5;
constexpr char kLeaf[] = "~DD00000.NEW";  // the shape of each, 8.3
// Room for a name of the folder and one of the program's own; a longer one
// DOS does not take.
constexpr std::size_t kLongestName = 144;

// How much of the page goes to DOS in one write, and comes back in one
// read, through one buffer: each call costs a slow machine more than its
// bytes do.
constexpr std::size_t kBuffer = 2048;

// Whether a name, as a directory search gives it, is one of the program's
// own: its kind ('N' for ".NEW", 'O' for ".OLD"), or 0.
char ownKind(const char* name) {
  for (std::size_t i = 0; i < 9; ++i) {
    const char c = name[i];
    const bool fits = i < 3   ? c == kPrefix[i]
                      : i < 8 ? (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')
                              : c == '.';
    if (!fits) return 0;
  }
  const bool newPage = name[9] == 'N' && name[10] == 'E' && name[11] == 'W';
  const bool oldPage = name[9] == 'O' && name[10] == 'L' && name[11] == 'D';
  return name[12] != '\0' ? 0 : newPage ? 'N' : oldPage ? 'O' : 0;
}

// What the disk says of a name.
enum class Presence { absent, there, unknown };

Presence presence(const char* name) {
  const Registers r = fileCall(0x4300, 0, 0, name);
  if (!r.carry) return Presence::there;
  return r.ax16() == 2 || r.ax16() == 3 ? Presence::absent : Presence::unknown;
}

// A delete or a rename that DOS refuses because another program has the
// file open: a run on another node, through SHARE or a network's server.
bool inUse(std::uint16_t error) { return error == 5 || error == 32; }

// The new page goes to a new file of a name of the program's own, beside
// the old one, held open while it is written and read back from the disk,
// before anything else changes; it takes the old page's attributes. DOS
// cannot rename over a file, so the old page is then moved aside to the
// second name, the new one renamed into its place, and only then is the old
// one deleted. (A rename and a delete take hidden and system files as they
// are, so the old page's attributes are never changed.)
//
// A call that fails may have done its work, or part of it: what to undo is
// learnt from the disk (AX=4300h on each name), never from the step that
// failed. The new page, once it has the name, stays; the old one is put back
// only while it has not been deleted. What a failure, a cut or a disk that
// did not answer leaves behind, the next run in the folder puts right before
// it writes: an old page aside goes back where there is no page, and every
// other file of those names that no program holds open is removed.
class DosReplacementFile : public ReplacementFile {
 public:
  DosReplacementFile(const std::string& name, DriveMap& drives) : name_(name) {
    if (name_.size() >= 2 && name_[1] == ':') {
      drive_ = static_cast<std::uint8_t>(upperAscii(name_[0]) - 'A' + 1);
    }
    const auto separator = name_.find_last_of("\\/:");
    folder_ = separator == std::string::npos ? 0 : separator + 1;
    if (folder_ + sizeof kLeaf > kLongestName) failRun("A path longer than DOS allows: " + name_);
    if (const std::uint16_t error = drives.take(drive_)) failDos("Cannot reach", name_, error);
    clearLeftovers();
    const Registers attributes = callWithName(0x4300, name_);
    if (!attributes.carry) {
      existed_ = true;
      attributes_ = static_cast<std::uint8_t>(attributes.cx);
      if ((attributes_ & kNotAFile) != 0) failRun("Not an ordinary file: " + name_);
      if ((attributes_ & kReadOnly) != 0) failRun("Read-only: " + name_);
    } else if (attributes.ax16() != 2) {
      failDos("Cannot reach", name_, attributes.ax16());
    }
    cleanup_.hold([](void* self) { static_cast<DosReplacementFile*>(self)->undo(); }, this);
    createNewPage();
  }

  ~DosReplacementFile() override { undo(); }
  DosReplacementFile(const DosReplacementFile&) = delete;
  DosReplacementFile& operator=(const DosReplacementFile&) = delete;

  // The drive's free clusters must hold all of it.
  void reserve(std::size_t bytes) override {
    Registers r;
    r.ax = 0x3600;
    r.dx = drive_;
    fileService(r);
    const std::uint32_t cluster = (r.ax & 0xFFFF) * (r.cx & 0xFFFF);
    if (r.ax16() == 0xFFFF || cluster == 0 || (bytes + cluster - 1) / cluster > (r.bx & 0xFFFF)) {
      failDos("Cannot write", page_.name(), r.ax16() == 0xFFFF ? 15 : 39);
    }
  }

  void write(std::string_view bytes) override {
    // What fills the buffer at least goes to DOS as it is, in one write.
    if (buffered_ == 0 && bytes.size() >= kBuffer) {
      page_.write(bytes);
      written_ += bytes.size();
      return;
    }
    while (!bytes.empty()) {
      if (buffered_ == kBuffer) flush();
      std::size_t taken = kBuffer - buffered_;
      if (taken > bytes.size()) taken = bytes.size();
      for (std::size_t i = 0; i < taken; ++i) buffer_[buffered_ + i] = bytes[i];
      buffered_ += taken;
      bytes.remove_prefix(taken);
    }
  }

  void commit() override {
    flush();
    page_.commit();
    checkOnDisk();
    page_.close();
    if (existed_ && (attributes_ & kKept) != kArchive) {
      const Registers r = fileCall(0x4301, 0, attributes_ & kKept, temporary_);
      if (r.carry) failDos("Cannot replace", name_, r.ax16());
    }
    if (existed_) {
      asideTried_ = true;
      const Registers aside = fileCall(0x5600, 0, 0, name_.c_str(), aside_);
      if (aside.carry) failDos("Cannot replace", name_, aside.ax16());
    }
    // From here until the new page has the name, there is no page of that name.
    placeTried_ = true;
    const Registers placed = fileCall(0x5600, 0, 0, temporary_, name_.c_str());
    if (placed.carry &&
        (presence(name_.c_str()) != Presence::there || presence(temporary_) != Presence::absent)) {
      failDos("Cannot replace", name_, placed.ax16());
    }
    // The new page has the name: it stays, whatever fails from here.
    done_ = true;
    cleanup_.release();
    if (existed_) {
      // Gone already (error 2) is as good: another run in the folder may
      // have cleared it up.
      const Registers removed = fileCall(0x4100, 0, 0, aside_);
      if (removed.carry && removed.ax16() != 2) {
        failInPlace(
            "Cannot delete", aside_, removed.ax16(),
            presence(aside_) == Presence::absent ? ")" : "; the next run deletes the old one)");
      }
    }
    if (placed.carry) failInPlace("Cannot replace", name_.c_str(), placed.ax16(), ")");
  }

 private:
  // Leaf, in the folder of the page, to name.
  void inFolder(char (&name)[kLongestName], const char* leaf) const {
    for (std::size_t i = 0; i < folder_; ++i) name[i] = name_[i];
    for (std::size_t i = 0; i < sizeof kLeaf; ++i) name[folder_ + i] = leaf[i];
  }

  // Leftovers of earlier runs in the folder, before any cluster of theirs
  // can go to the new page. The names are taken first, a few at a time,
  // and dealt with after the search: a search goes by the place in the
  // folder that it reached, which a delete may change.
  void clearLeftovers() {
    char pattern[kLongestName];
    inFolder(pattern, "~DD?????.*\0\0");
    char path[kLongestName];
    Presence page = Presence::unknown;  // not asked yet
    for (bool more = true; more;) {
      char found[8][sizeof kLeaf];
      std::size_t count = 0;
      Registers r;
      r.ax = 0x1A00;
      r.dx = offsetOf(transferArea_);
      callDos(r);
      for (r = fileCall(0x4E00, 0, kHiddenAndSystem, pattern); !r.carry && count < 8;
           r = fileCall(0x4F00)) {
        const char* name = reinterpret_cast<const char*>(transferArea_ + 0x1E);
        if (ownKind(name) == 0) continue;
        for (std::size_t i = 0; i < sizeof kLeaf; ++i) found[count][i] = name[i];
        ++count;
      }
      if (r.carry && r.ax16() != 2 && r.ax16() != 3 && r.ax16() != 18) {
        failDos("Cannot search for", pattern, r.ax16());
      }
      // Eight found and more to come: another search, unless all eight are in use.
      more = !r.carry;
      std::size_t inUseCount = 0;
      for (std::size_t i = 0; i < count; ++i) {
        inFolder(path, found[i]);
        std::uint32_t call = 0x4100;  // deleted, or put back as the page
        if (ownKind(found[i]) == 'O') {
          if (page == Presence::unknown) page = presence(name_.c_str());
          if (page == Presence::absent) call = 0x5600;
        }
        const Registers r2 = fileCall(call, 0, 0, path, name_.c_str());
        if (!r2.carry) {
          if (call == 0x5600) page = Presence::there;
        } else if (inUse(r2.ax16())) {
          ++inUseCount;
        } else if (r2.ax16() != 2) {
          failDos(call == 0x5600 ? "Cannot put back the old page" : "Cannot delete", path,
                  r2.ax16());
        }
      }
      if (inUseCount == count) more = false;
    }
  }

  // The new page under a name of the program's own that no other file has:
  // DOS creates a file only where none is (AH=5Bh), so two runs sharing a
  // folder never take the same one. The BIOS's tick count since midnight
  // picks the first digits to try.
  void createNewPage() {
    std::uint32_t number = peekByte(0x40, 0x6C) |
                           static_cast<std::uint32_t>(peekByte(0x40, 0x6D)) << 8 |
                           static_cast<std::uint32_t>(peekByte(0x40, 0x6E)) << 16;
    inFolder(temporary_, kLeaf);
    for (int tries = 0; tries < 16; ++tries, ++number) {
      for (std::size_t i = 0; i < kDigits; ++i) {
        temporary_[folder_ + 3 + kDigits - 1 - i] = "0123456789ABCDEF"[(number >> (4 * i)) & 0xF];
      }
      tempTried_ = true;
      if (page_.createNew(temporary_)) break;
      if (tries == 15) failDos("Cannot create", temporary_, 80);
    }
    for (std::size_t i = 0; i < kLongestName; ++i) aside_[i] = temporary_[i];
    for (std::size_t i = 0; i < 3; ++i) aside_[folder_ + 9 + i] = "OLD"[i];
  }

  void flush() {
    page_.write(std::string_view(buffer_.get(), buffered_));
    written_ += buffered_;
    buffered_ = 0;
  }

  // Read back as DOS will give it to RemoteAccess: a drive may answer that
  // writes went and keep none of them.
  void checkOnDisk() {
    page_.rewind();
    std::size_t size = 0;
    for (std::size_t got; (got = page_.read(buffer_.get(), kBuffer)) != 0;) size += got;
    if (size != written_) failRun("Cannot write " + page_.name() + ": the disk kept less of it");
  }

  // The run fails with the new page in place: "what name: reason (the new
  // page PAGE.RA is in place" and the end.
  [[noreturn]] void failInPlace(const char* what, const char* name, std::uint16_t code,
                                const char* end) {
    std::string cause = what;
    cause.append(" ").append(name).append(": ").append(errorText(code));
    cause.append(" (the new page ").append(name_).append(" is in place").append(end);
    failRun(cause);
  }

  // What the steps so far left on the disk, undone: the new page deleted,
  // unless it has the name, and the old page back where there is none.
  // Where the disk does not say, nothing is touched; the next run sees to
  // it.
  void undo() {
    if (done_) return;
    done_ = true;
    cleanup_.release();
    page_.abandon();
    if (!tempTried_) return;
    const Presence page = presence(name_.c_str());
    const Presence temporary = presence(temporary_);
    if (page == Presence::unknown || temporary == Presence::unknown) return;
    if (placeTried_ && page == Presence::there && temporary == Presence::absent) return;
    if (asideTried_ && page == Presence::absent && presence(aside_) == Presence::there) {
      fileCall(0x5600, 0, 0, aside_, name_.c_str());
    }
    if (temporary == Presence::there) fileCall(0x4100, 0, 0, temporary_);
  }

  std::string name_;
  std::size_t folder_ = 0;  // how much of name_ is its folder, with its backslash or colon
  std::uint8_t drive_ = 0;  // 1 for A:, 0 the current drive
  bool existed_ = false;
  std::uint8_t attributes_ = 0;
  File page_;                          // the new page
  char temporary_[kLongestName] = {};  // its name until it has name_
  char aside_[kLongestName] = {};      // the name the old page goes to
  std::unique_ptr<char[]> buffer_{new char[kBuffer]};
  std::size_t buffered_ = 0;
  std::size_t written_ = 0;
  std::uint8_t transferArea_[64] = {};  // for the search for leftovers
  // The steps begun: what may be on the disk.
  bool tempTried_ = false;   // the new page's file
  bool asideTried_ = false;  // the old page moved aside
  bool placeTried_ = false;  // the new page given the name
  bool done_ = false;
  Cleanup cleanup_;
};

}  // namespace

std::unique_ptr<ReplacementFile> replacementFor(const std::string& name, DriveMap& drives) {
  return std::make_unique<DosReplacementFile>(name, drives);
}

}  // namespace ditdahs::dos
