#include "host/dos/dos_replacement.h"

#include <cstdint>
#include <cstring>

#include "common/failure.h"
#include "common/text.h"
#include "host/dos/dos_file.h"
#include "host/dos/dos_leftovers.h"
#include "host/dos/dos_services.h"
#include "host/dos/file_service.h"

namespace ditdahs::dos {
namespace {

using attribute::kArchive;
using attribute::kKept;
using attribute::kNotAFile;
using attribute::kReadOnly;

// A file of the run's own that DOS does not find was taken by another run.
std::uint16_t taken(std::uint16_t code) {
  return code == error::kFileNotFound ? error::kTakenByAnotherRun : code;
}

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
// did not answer leaves behind, a later run in the folder puts right before
// it writes (clearLeftovers). A name of its own that DOS no longer finds was
// taken by another run in the folder.
class DosReplacementFile : public ReplacementFile {
 public:
  DosReplacementFile(const std::string& name, DriveMap& drives) : name_(name) {
    if (name_.size() >= 2 && name_[1] == ':') {
      drive_ = static_cast<std::uint8_t>(upperAscii(name_[0]) - 'A' + 1);
    }
    const auto separator = name_.find_last_of("\\/:");
    folder_ = separator == std::string::npos ? 0 : separator + 1;
    if (folder_ + sizeof kOwnLeaf > kLongestName)
      failRun("A path longer than DOS allows: " + name_);
    if (const std::uint16_t code = drives.take(drive_)) failDos("Cannot reach", name_, code);
    clearLeftovers(name_, folder_, drive_);
    const Registers attributes = attributesOf(name_.c_str());
    if (!attributes.carry) {
      existed_ = true;
      attributes_ = static_cast<std::uint8_t>(attributes.cx);
      if ((attributes_ & kNotAFile) != 0) failRun("Not an ordinary file: " + name_);
      if ((attributes_ & kReadOnly) != 0) failRun("Read-only: " + name_);
    } else if (attributes.ax16() != error::kFileNotFound) {
      failDos("Cannot reach", name_, attributes.ax16());
    }
    cleanup_.hold([](void* self) { static_cast<DosReplacementFile*>(self)->undo(); }, this);
    createNewPage();
    buffer_.reset(new char[kBuffer]);
  }

  ~DosReplacementFile() override { undo(); }
  DosReplacementFile(const DosReplacementFile&) = delete;
  DosReplacementFile& operator=(const DosReplacementFile&) = delete;

  // The drive's free clusters must hold all of it.
  void reserve(std::size_t bytes) override {
    Registers r;
    r.ax = service::kFreeSpace;
    r.dx = drive_;
    fileService(r);
    const std::uint32_t cluster = (r.ax & 0xFFFF) * (r.cx & 0xFFFF);
    if (r.ax16() == 0xFFFF || cluster == 0 || (bytes + cluster - 1) / cluster > (r.bx & 0xFFFF)) {
      failDos("Cannot write", name_, r.ax16() == 0xFFFF ? error::kInvalidDrive : error::kDiskFull);
    }
  }

  // The page stage's lines are gathered and go to DOS a buffer at a time:
  // each call costs a slow machine more than its bytes do.
  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (buffered_ == kBuffer) flush();
      const std::size_t taken =
          bytes.size() < kBuffer - buffered_ ? bytes.size() : kBuffer - buffered_;
      std::memcpy(buffer_.get() + buffered_, bytes.data(), taken);
      buffered_ += taken;
      bytes.remove_prefix(taken);
    }
  }

  Committed commit() override {
    flush();
    page_.commit();
    checkOnDisk();
    page_.close();
    if (existed_ && (attributes_ & kKept) != kArchive) {
      const Registers r = setAttributes(temporary_, attributes_ & kKept);
      if (r.carry) failDos("Cannot replace", name_, r.ax16());
    }
    if (existed_) moveAside();
    // From here until the new page has the name, there is no page of that name.
    placeTried_ = true;
    const Registers placed = renameFile(temporary_, name_.c_str());
    if (placed.carry && !placedAfterAll()) {
      failDos("Cannot replace", name_, taken(placed.ax16()));
    }
    // The new page has the name: it stays, whatever fails from here.
    done_ = true;
    cleanup_.release();
    Committed committed;
    if (existed_) {
      // Gone already is as good: another run in the folder may have cleared
      // it up.
      char aside[kLongestName];
      const Registers removed = deleteFile(asideName(aside));
      if (removed.carry && removed.ax16() != error::kFileNotFound) {
        committed.problem = reason("Cannot delete", aside, removed.ax16());
        committed.oldContentsLeft = presence(aside) != Presence::absent;
        return committed;
      }
    }
    if (placed.carry) committed.problem = reason("Cannot replace", name_.c_str(), placed.ax16());
    return committed;
  }

 private:
  // The new page under a name of the program's own that no other file has:
  // DOS creates a file only where none is (AH=5Bh), so two runs sharing a
  // folder never take the same one. The BIOS's tick count since midnight
  // picks the first digits to try.
  void createNewPage() {
    std::uint32_t number = biosTicks();
    inFolder(temporary_, name_, folder_, kOwnLeaf);
    for (int tries = 0; tries < 16; ++tries, ++number) {
      for (std::size_t i = 0; i < kDigits; ++i) {
        temporary_[folder_ + kDigitsAt + kDigits - 1 - i] =
            "0123456789ABCDEF"[(number >> (4 * i)) & 0xF];
      }
      tempTried_ = true;
      if (page_.createNew(temporary_)) break;
      if (tries == 15) failDos("Cannot create", temporary_, error::kFileExists);
    }
  }

  // The name the old page goes to: the new page's, ".OLD" for ".NEW".
  const char* asideName(char (&name)[kLongestName]) const {
    for (std::size_t i = 0; i < kLongestName; ++i) name[i] = temporary_[i];
    for (std::size_t i = 0; i < 3; ++i) name[folder_ + kKindAt + i] = "OLD"[i];
    return name;
  }

  void flush() {
    page_.write(std::string_view(buffer_.get(), buffered_));
    written_ += buffered_;
    buffered_ = 0;
  }

  // Read back as DOS will give it to RemoteAccess, through the same buffer: a
  // drive may answer that writes went and keep none of them. What came back
  // is tallied, to know the page again.
  void checkOnDisk() {
    page_.rewind();
    readToEnd(page_, buffer_.get(), kBuffer, tally_);
    if (tally_.size() != written_) {
      failRun("Cannot write " + name_ + ": the disk kept less of it");
    }
  }

  // The old page to the second name. A page that DOS no longer finds there
  // was taken by another run too.
  void moveAside() {
    asideTried_ = true;
    char name[kLongestName];
    const Registers aside = renameFile(name_.c_str(), asideName(name));
    if (!aside.carry) return;
    failDos("Cannot replace", name_, taken(aside.ax16()));
  }

  // A rename into place that DOS failed may have been made: it was when the
  // new page's name is gone and the page holds the bytes this run wrote,
  // as read back; another run's page there is not this run's.
  bool placedAfterAll() {
    if (presence(name_.c_str()) != Presence::there || presence(temporary_) != Presence::absent) {
      return false;
    }
    File placed;
    if (placed.tryOpenForReading(name_, kDenyWrite) != 0) return false;
    ByteTally there;
    readToEnd(placed, buffer_.get(), kBuffer, there);
    placed.close();
    return there == tally_;
  }

  // "what name: reason".
  static std::string reason(const char* what, const char* name, std::uint16_t code) {
    std::string cause = what;
    return cause.append(" ").append(name).append(": ").append(errorText(code));
  }

  // What the steps so far left on the disk, undone: the new page deleted,
  // unless it has the name, and the old page back where there is none.
  // Where the disk does not say, nothing is touched; a later run sees to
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
    // The old page goes back to its name; until it is shown back there, the
    // new page may be the only whole page left, and stays for a later run.
    char aside[kLongestName];
    if (asideTried_ && page == Presence::absent &&
        (presence(asideName(aside)) != Presence::there || renameFile(aside, name_.c_str()).carry)) {
      return;
    }
    if (temporary == Presence::there) deleteFile(temporary_);
  }

  std::string name_;
  std::size_t folder_ = 0;  // how much of name_ is its folder, with its backslash or colon
  std::uint8_t drive_ = 0;  // 1 for A:, 0 the current drive
  bool existed_ = false;
  std::uint8_t attributes_ = 0;
  File page_;                          // the new page
  char temporary_[kLongestName] = {};  // its name until it has name_
  std::unique_ptr<char[]> buffer_;     // for writing, then for reading back
  std::size_t buffered_ = 0;
  std::size_t written_ = 0;
  ByteTally tally_;  // of the new page as read back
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
