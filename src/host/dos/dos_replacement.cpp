#include "host/dos/dos_replacement.h"

#include <cstdint>

#include "common/failure.h"
#include "common/text.h"
#include "host/dos/dos_file.h"
#include "host/dos/file_service.h"

namespace ditdahs::dos {
namespace {

constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kNotAFile = 0x18;  // a volume label or a directory
constexpr std::uint8_t kArchive = 0x20;
constexpr std::uint8_t kKept = 0x06 | kArchive;  // hidden, system, archive: the new page takes them

// The new page goes to a new file of a name DOS makes up, beside the old
// one, and is read back from the disk before anything else changes. DOS
// cannot rename over a file, so the old page is then moved aside to a
// second name DOS makes up, the new one renamed into its place and given the
// old one's attributes, and only then is the old one deleted. (A rename and
// a delete take hidden and system files as they are, so the old page's
// attributes are never changed.) Each step is undone on any failure after
// it, newest first: the old page is back under its name and neither new
// name stays.
class DosReplacementFile : public ReplacementFile {
 public:
  explicit DosReplacementFile(const std::string& name) : name_(name) {
    if (name_.size() >= 2 && name_[1] == ':') {
      drive_ = static_cast<std::uint8_t>(upperAscii(name_[0]) - 'A' + 1);
    }
    if (const std::uint16_t error = takeDrive(drive_)) failDos("Cannot reach", name_, error);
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
    page_.createBeside(name_);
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
    page_.write(bytes);
    written_ += bytes.size();
  }

  void commit() override {
    page_.commit();
    page_.close();
    checkOnDisk();
    if (existed_) {
      // A name for the old page: DOS makes one up for a new file, which
      // then makes way for it.
      File placeholder;
      placeholder.createBeside(name_);
      aside_ = placeholder.name();
      placeholder_ = true;
      placeholder.close();
      remove(aside_);
      placeholder_ = false;
      const Registers aside = renameFile(name_, aside_);
      if (aside.carry) failDos("Cannot replace", name_, aside.ax16());
      oldAside_ = true;
    }
    // From here until the new page has the name, there is no page of that name.
    const Registers renamed = renameFile(page_.name(), name_);
    if (renamed.carry) failDos("Cannot replace", name_, renamed.ax16());
    newInPlace_ = true;
    if (existed_) {
      if ((attributes_ & kKept) != kArchive) {
        const Registers r = callWithName(0x4301, name_, attributes_ & kKept);
        if (r.carry) failDos("Cannot replace", name_, r.ax16());
      }
      remove(aside_);
    }
    done_ = true;
    cleanup_.release();
  }

 private:
  // Read back as DOS will give it to RemoteAccess: a drive may answer that
  // writes went and keep none of them.
  void checkOnDisk() {
    File check;
    check.openForReading(page_.name());
    char buffer[512];
    std::size_t size = 0;
    for (std::size_t got; (got = check.read(buffer, sizeof buffer)) != 0;) size += got;
    check.close();
    if (size != written_) failRun("Cannot write " + page_.name() + ": the disk kept less of it");
  }

  void remove(const std::string& name) {
    const Registers r = callWithName(0x4100, name);
    if (r.carry) failDos("Cannot replace", name_, r.ax16());
  }

  // Every step taken so far undone, newest first; a step that fails stops
  // the steps before it, so that no page is lost.
  void undo() {
    if (done_) return;
    done_ = true;
    cleanup_.release();
    page_.abandon();
    if (newInPlace_ && renameFile(name_, page_.name()).carry) return;
    if (oldAside_ && renameFile(aside_, name_).carry) return;
    if (placeholder_) callWithName(0x4100, aside_);
    if (!page_.name().empty()) callWithName(0x4100, page_.name());
  }

  std::string name_;
  std::uint8_t drive_ = 0;  // 1 for A:, 0 the current drive
  bool existed_ = false;
  std::uint8_t attributes_ = 0;
  File page_;  // the new page, under the name DOS made up
  std::size_t written_ = 0;
  std::string aside_;  // the name the old page goes to
  // How far the replacement has come: the steps to undo.
  bool placeholder_ = false;  // an empty file of the name aside_ is there
  bool oldAside_ = false;     // the old page is at aside_
  bool newInPlace_ = false;   // the new page has the name
  bool done_ = false;
  Cleanup cleanup_;
};

}  // namespace

std::unique_ptr<ReplacementFile> replacementFor(const std::string& name) {
  return std::make_unique<DosReplacementFile>(name);
}

}  // namespace ditdahs::dos
