// DOS's files and drives as the DOS host uses them, every call through
// fileService, and File, the one owner of a DOS file handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/dos/dos_services.h"
#include "host/dos/interrupts.h"
#include "host/dos/runtime.h"

namespace ditdahs::dos {

// What a DOS error code means, for the sysop.
std::string errorText(std::uint16_t code);

// Fails the run: "what name: reason".
[[noreturn]] void failDos(const char* what, const std::string& name, std::uint16_t code);
[[noreturn]] void failDos(const char* what, const char* name, std::uint16_t code);

// The current drive: 0 for A:.
std::uint8_t currentDrive();

// The drive map of DOS, and the letters this program changed in it. A
// drive letter that shares its physical drive with another (B: on a machine
// with one floppy drive) makes DOS show "Insert diskette for drive B:" and
// wait for a key when it was not the letter used last; take() makes the
// letter the drive's, as DOS does after that key (IOCTL 440Fh), without
// asking, and restore() gives each drive taken the letter it had before.
// A cleanup held with the failure trap restores them on a failure's way,
// and the destructor at the end of the run, so that the next program finds
// the drive map as this one found it.
class DriveMap {
 public:
  DriveMap() = default;
  ~DriveMap() { restore(); }
  DriveMap(const DriveMap&) = delete;
  DriveMap& operator=(const DriveMap&) = delete;

  // Makes a drive (1 for A:, 0 the current one) safe to use: 0 when it may
  // be used, else DOS's error code. A drive DOS keeps no map for (a network
  // drive) is used as it is.
  std::uint16_t take(std::uint8_t drive);
  void restore();

 private:
  // For each letter (1 for A:) this program set a drive to: the letter
  // that drive had before; 0 for the others.
  std::uint8_t before_[27] = {};
  Cleanup cleanup_;
};

// A file service (fileService): the registers as given, DX and DI pointing
// into the program's own memory; what DOS gave back.
Registers fileCall(std::uint32_t ax, std::uint32_t bx = 0, std::uint32_t cx = 0,
                   const void* dx = nullptr, const void* di = nullptr);

// One with a name in DS:DX.
inline Registers callWithName(std::uint32_t ax, const std::string& name, std::uint32_t cx = 0) {
  return fileCall(ax, 0, cx, name.c_str());
}

// A file's attributes in CX (AX=4300h).
inline Registers attributesOf(const char* name) {
  return fileCall(service::kGetAttributes, 0, 0, name);
}
inline Registers setAttributes(const char* name, std::uint8_t attributes) {
  return fileCall(service::kSetAttributes, 0, attributes, name);
}
// Renames from to to; a file of the name to must not exist.
inline Registers renameFile(const char* from, const char* to) {
  return fileCall(service::kRename, 0, 0, from, to);
}
inline Registers deleteFile(const char* name) { return fileCall(service::kDelete, 0, 0, name); }

// Where a directory search (AH=11h, 12h, 4Eh, 4Fh) puts what it found.
void setTransferArea(const void* area);

// What the disk says of a name.
enum class Presence : std::uint8_t { absent, there, unknown };

// there, or absent (no such file or folder), or unknown: every other
// answer, with DOS's error code in error.
Presence presence(const char* name, std::uint16_t& error);
inline Presence presence(const char* name) {
  std::uint16_t error = 0;
  return presence(name, error);
}

// Whether DOS refused a call because another program has the file open:
// a run on another node, through SHARE or a network's server.
inline bool inUse(std::uint16_t code) {
  return code == error::kAccessDenied || code == error::kSharingViolation;
}

// An open DOS file handle. Nothing else opens, creates or closes one
// (INT 21h AH=3Ch, 3Dh, 3Eh, 5Ah, 5Bh). While it is open, a cleanup held
// with the failure trap closes it, so that a failure that jumps past the
// code holding it leaves no handle open. Every failure goes through
// failRun, naming the file and DOS's reason.
class File {
 public:
  File() = default;
  ~File() { abandon(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // An existing file, for reading only, in the given sharing mode (bits 4
  // to 6 of AL: 0 compatibility, kDenyWrite).
  void openForReading(const std::string& name, std::uint8_t sharing = 0);
  // The same, but a refusal is no failure: 0 when the file is open, else
  // DOS's error code, and nothing open.
  std::uint16_t tryOpenForReading(const std::string& name, std::uint8_t sharing);
  // A new, empty file of that name (INT 21h AH=5Bh): false, and nothing
  // open, when a file of the name is there already. name() is the name
  // from the call on, also when the call fails.
  bool createNew(const std::string& name);

  // Up to size bytes into buffer; how many came, 0 at the end.
  std::size_t read(char* buffer, std::size_t size);
  // All of bytes (at most kLargestWrite), in one call; a short write is a
  // full disk.
  void write(std::string_view bytes);
  // What was written, to the disk (DOS 3.3 and later; before it, the close
  // does it).
  void commit();
  // Back to the first byte.
  void rewind();
  void close();
  // Closed if open, a failure ignored: for the way back from a failure.
  void abandon();

  const std::string& name() const { return name_; }

 private:
  // A call on the handle; AX, or the failure "what name: reason".
  std::uint16_t call(std::uint32_t ax, const char* what, std::uint32_t cx = 0,
                     const void* dx = nullptr);
  void opened(const Registers& r, const char* what, const std::string& shown);

  std::string name_;
  std::uint16_t handle_ = 0;
  bool open_ = false;
  Cleanup cleanup_;
};

}  // namespace ditdahs::dos
