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

std::uint8_t currentDrive() {
  Registers r;
  r.ax = 0x1900;
  callDos(r);
  return r.al();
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

std::uint16_t takeDrive(std::uint8_t drive) {
  if (drive == 0) drive = static_cast<std::uint8_t>(currentDrive() + 1);
  const Registers map = fileCall(0x440E, drive);
  // No map (an error), one letter for the drive (0), or this letter last.
  if (map.carry || map.al() == 0 || map.al() == drive) return 0;
  const Registers taken = fileCall(0x440F, drive);
  return taken.carry ? taken.ax16() : 0;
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

void File::openForReading(const std::string& name) {
  name_ = name;
  opened(callWithName(0x3D00, name_), "Cannot open", name_);
}

void File::createBeside(const std::string& beside) {
  // The folder, then room for the name DOS makes up.
  std::string path = beside;
  const auto separator = path.find_last_of("\\/:");
  path.resize(separator == std::string::npos ? 0 : separator + 1);
  if (path.empty() || path.back() == ':') path += ".\\";
  path.append(13, '\0');
  const Registers r = callWithName(0x5A00, path);
  if (!r.carry) name_ = path.c_str();
  opened(r, "Cannot create a file beside", beside);
}

std::size_t File::read(char* buffer, std::size_t size) {
  return call(0x3F00, "Cannot read", static_cast<std::uint32_t>(size), buffer);
}

void File::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t size = bytes.size() < kLargestWrite ? bytes.size() : kLargestWrite;
    if (call(0x4000, "Cannot write", static_cast<std::uint32_t>(size), bytes.data()) != size) {
      failDos("Cannot write", name_, 39);  // a full disk
    }
    bytes.remove_prefix(size);
  }
}

void File::commit() {
  const Registers r = fileCall(0x6800, handle_);
  if (r.carry && r.ax16() != 1) failDos("Cannot write", name_, r.ax16());  // 1: DOS before 3.3
}

// The handle stays held until DOS has closed it: when the close fails, the
// cleanup tries once more on the way to the trap.
void File::close() {
  call(0x3E00, "Cannot close");
  open_ = false;
  cleanup_.release();
}

void File::abandon() {
  cleanup_.release();
  if (!open_) return;
  open_ = false;
  fileCall(0x3E00, handle_);
}

}  // namespace ditdahs::dos
