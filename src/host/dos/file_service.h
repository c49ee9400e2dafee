// The one door of the DOS host to DOS's file services: every INT 21h call
// that reaches a drive, a folder or a file and can fail (the free space, the
// drive map, the current folder, a search, an attribute, a rename or a
// delete, and every open, create, read, write, commit and close). DITDAHS.COM
// links file_service.cpp, which calls DOS; the DOS fault build links
// fault_service.cpp, which fails one call of the run on purpose.
#pragma once

#include "host/dos/interrupts.h"

namespace ditdahs::dos {

// INT 21h with r, as callDos; a failure shows as DOS shows it (the carry
// flag and an error code in AX, or AX = FFFFh for AH=36h).
void fileService(Registers& r);

}  // namespace ditdahs::dos
