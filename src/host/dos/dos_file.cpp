#include "host/dos/dos_file.h"

#include <cstring>

#include "common/failure.h"
#include "common/text.h"
#include "host/dos/file_service.h"

namespace ditdahs::dos {

// Each code's text, after a byte that holds the code.
constexpr char kErrorTexts[] =
    "\x02"
    "File not found\0"
    "\x03"
    "Path not found\0"
    "\x04"
    "Too many open files\0"
    "\x05"
    "Access denied\0"
    "\x06"
    "Invalid handle\0"
    "\x08"
    "Not enough memory\0"
    "\x0F"
    "Invalid drive\0"
    "\x12"
    "No more files\0"
    "\x13"
    "Disk write-protected\0"
    "\x15"
    "Drive not ready\0"
    "\x1D"
    "Write fault\0"
    "\x1E"
    "Read fault\0"
    "\x20"
    "Sharing violation\0"
    "\x21"
    "Lock violation\0"
    "\x27"
    "Disk full\0"
    "\x50"
    "File exists\0"
    "\xF0"
    "Taken by another run\0"
    "\x53"
    "Disk error\0";  // what a call returns when the critical-error handler fails it

std::string errorText(std::uint16_t code) {
  for (const char* entry = kErrorTexts; *entry != '\0'; entry += std::strlen(entry) + 1) {
    if (static_cast<unsigned char>(*entry) == code) return entry + 1;
  }
  return "DOS error " + decimalText(code);
}

void failDos(const char* what, const std::string& name, std::uint16_t code) {
  failRun(what + (" " + name) + ": " + errorText(code));
}

void failDos(const char* what, const char* name, std::uint16_t code) {
  failDos(what, std::string(name), code);
}

std::uint8_t currentDrive() {
  Registers r;
  r.ax = service::kCurrentDrive;
  callDos(r);
  return r.al();
}

void setTransferArea(const void* area) {
  Registers r;
  r.ax = service::kSetTransferArea;
  r.dx = offsetOf(area);
  callDos(r);
}

Presence presence(const char* name, std::uint16_t& code) {
  const Registers r = attributesOf(name);
  if (!r.carry) return Presence::there;
  code = r.ax16();
  return code == error::kFileNotFound || code == error::kPathNotFound ? Presence::absent
                                                                      : Presence::unknown;
}

Registers fileCall(std::uint32_t ax, std::uint32_t bx, std::uint32_t cx, const void* dx,
                   const void* di) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = offsetOf(dx);
  r.di = offsetOf(di);
  fileService(r);
  return r;
}

std::uint16_t DriveMap::take(std::uint8_t drive) {
  if (drive == 0) drive = static_cast<std::uint8_t>(currentDrive() + 1);
  const Registers map = fileCall(service::kGetDriveMap, drive);
  // No map (an error but a disk's), one letter for the drive (0), or this
  // letter last.
  if (map.carry) return map.ax16() == kDiskError ? kDiskError : 0;
  const std::uint8_t last = map.al();
  if (last == 0 || last == drive || last > 26) return 0;
  const Registers taken = fileCall(service::kSetDriveMap, drive);
  if (taken.carry) return taken.ax16();
  const std::uint8_t first = before_[last] != 0 ? before_[last] : last;
  before_[last] = 0;
  before_[drive] = first;
  cleanup_.hold([](void* self) { static_cast<DriveMap*>(self)->restore(); }, this);
  return 0;
}

// A call that fails is made once more: the drive map meets no disk, and
// one left at another letter makes the next program ask for a disk.
void DriveMap::restore() {
  cleanup_.release();
  for (std::uint8_t letter = 1; letter <= 26; ++letter) {
    const std::uint8_t before = before_[letter];
    before_[letter] = 0;
    if (before == 0 || before == letter) continue;
    if (fileCall(service::kSetDriveMap, before).carry) fileCall(service::kSetDriveMap, before);
  }
}

std::uint16_t File::call(std::uint32_t ax, const char* what, std::uint32_t cx, const void* dx) {
  const Registers r = fileCall(ax, handle_, cx, dx);
  if (r.carry) failDos(what, name_, r.ax16());
  return r.ax16();
}

void File::opened(const Registers& r, const char* what, const std::string& shown) {
  if (r.carry) failDos(what, shown, r.ax16());
  handle_ = r.ax16();
  open_ = true;
  cleanup_.hold([](void* file) { static_cast<File*>(file)->abandon(); }, this);
}

void File::openForReading(const std::string& name, std::uint8_t sharing) {
  if (const std::uint16_t code = tryOpenForReading(name, sharing))
    failDos("Cannot open", name_, code);
}

std::uint16_t File::tryOpenForReading(const std::string& name, std::uint8_t sharing) {
  name_ = name;
  const Registers r = callWithName(service::kOpen | sharing, name_);
  if (r.carry) return r.ax16();
  opened(r, "Cannot open", name_);
  return 0;
}

bool File::createNew(const std::string& name) {
  name_ = name;
  const Registers r = callWithName(service::kCreateNew, name_);
  if (r.carry && r.ax16() == error::kFileExists) return false;
  opened(r, "Cannot create", name_);
  // As created, it is open in compatibility mode, which keeps no other
  // program from deleting it. Opened again for this run alone (read and
  // write, deny all), SHARE or a network server refuses another node's
  // delete of it for as long as it is open.
  close();
  Registers own = callWithName(service::kOpen | kOwnAlone, name_);
  // Gone between the two: another run in the folder took it.
  if (own.carry && own.ax16() == error::kFileNotFound) own.ax = error::kTakenByAnotherRun;
  opened(own, "Cannot open", name_);
  return true;
}

std::size_t File::read(char* buffer, std::size_t size) {
  return call(service::kRead, "Cannot read", static_cast<std::uint32_t>(size), buffer);
}

void File::write(std::string_view bytes) {
  const auto size = static_cast<std::uint32_t>(bytes.size());
  if (call(service::kWrite, "Cannot write", size, bytes.data()) != size) {
    failDos("Cannot write", name_, error::kDiskFull);
  }
}

void File::commit() {
  const Registers r = fileCall(service::kCommit, handle_);
  if (r.carry && r.ax16() != error::kInvalidFunction) failDos("Cannot write", name_, r.ax16());
}

void File::rewind() { call(service::kSeekFromStart, "Cannot read"); }

// The handle stays held until DOS has closed it: when the close fails, the
// cleanup tries once more on the way to the trap.
void File::close() {
  call(service::kClose, "Cannot close");
  open_ = false;
  cleanup_.release();
}

void File::abandon() {
  cleanup_.release();
  if (!open_) return;
  open_ = false;
  fileCall(service::kClose, handle_);
}

}  // namespace ditdahs::dos
