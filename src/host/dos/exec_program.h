// What the DOS test programs share: running another program and waiting
// for it, as a command processor does.
#pragma once

#include <cstdint>

namespace ditdahs::dos {

// Gives DOS back all of this program's memory but its own segment, so that
// there is room for another program.
void keepOnlyOwnSegment();

// Runs program (a full name, ended by a zero byte) with the command tail
// tail (length bytes, at most 126) through INT 21h AX=4B00h, with a copy of
// this environment, and returns its exit status; -1 when DOS could not start
// it.
int execProgram(const char* program, const char* tail, std::uint8_t length);

// The same with the command tail as DOS copies it to 80h of the other
// program's prefix, byte for byte: the length byte, then what follows it.
int execProgramWith(const char* program, const char (&commandTail)[128]);

}  // namespace ditdahs::dos
