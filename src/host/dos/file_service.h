// The one door of the DOS host to DOS's file services: every INT 21h call
// that reaches a drive, a folder or a file and can fail (the free space, the
// drive map, the current folder, a search, an attribute, a rename or a
// delete, and every open, create, read, write, commit and close), and the
// absolute disk read (INT 25h) that shows a leftover's clusters. DITDAHS.COM
// links file_service.cpp, which calls DOS; the DOS fault build links
// fault_service.cpp, which fails calls of the run on purpose.
#pragma once

#include <cstdint>

#include "host/dos/interrupts.h"
#include "host/dos/runtime.h"

namespace ditdahs::dos {

// INT 21h with r, as callDos; a failure shows as DOS shows it (the carry
// flag and an error code in AX, or AX = FFFFh for AH=36h). A call that met a
// critical error has failed, whatever DOS made of it (a search answers 3 or
// 18, "not found", after a sector it could not read): it comes back with
// error 83, or 32 or 33 for a sharing or lock violation.
void fileService(Registers& r);

// INT 25h with r, as callAbsoluteRead: the sectors of a drive as DOS reads
// them, or the carry flag and DOS's error in AX. The door's one call that is
// not INT 21h.
void sectorService(Registers& r);

// DOS's error for a call that met a critical error: 83, "fail on INT 24h",
// or the violation itself. Only a disk error has this code.
constexpr std::uint16_t kDiskError = 83;

// For the door, after its INT 21h for service (AH): r as the program must
// take it, given what takeCriticalError() says the call met.
inline void failOnCriticalError(Registers& r, std::uint8_t service, std::uint16_t met) {
  if (met == 0) return;
  const std::uint16_t code = met & 0xFF;
  if (service == 0x36) {
    r.ax = 0xFFFF;
    return;
  }
  r.carry = true;
  r.ax = code == 0x0D ? 32 : code == 0x0E ? 33 : kDiskError;
}

}  // namespace ditdahs::dos
