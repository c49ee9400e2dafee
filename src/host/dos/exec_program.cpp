#include "host/dos/exec_program.h"

#include "host/dos/interrupts.h"

// Where the stack pointer waits while the other program runs: DOS keeps no
// register but CS and IP.
asm(R"(
    .data
probeSavedStack:
    .long 0
    .text
)");

namespace ditdahs::dos {
namespace {

struct ExecBlock {
  std::uint16_t environment;  // 0: a copy of this one
  std::uint16_t tailOffset, tailSegment;
  std::uint16_t fcb1Offset, fcb1Segment;
  std::uint16_t fcb2Offset, fcb2Segment;
};

}  // namespace

void keepOnlyOwnSegment() {
  Registers r;
  r.ax = 0x4A00;
  r.bx = 0x1000;
  callDos(r);
}

int execProgram(const char* program, const char* tail, std::uint8_t length) {
  static char commandTail[128];
  if (length > 126) length = 126;
  commandTail[0] = static_cast<char>(length);
  for (std::uint8_t i = 0; i < length; ++i) commandTail[1 + i] = tail[i];
  commandTail[1 + length] = '\r';
  return execProgramWith(program, commandTail);
}

int execProgramWith(const char* program, const char (&commandTail)[128]) {
  static ExecBlock block;
  const std::uint16_t segment = ownSegment();
  block = {0,      static_cast<std::uint16_t>(offsetOf(commandTail)), segment, 0x5C, segment, 0x6C,
           segment};
  std::uint32_t failed = 0;
  asm volatile(
      "pushal\n\t"
      "movl %%esp, %%cs:probeSavedStack\n\t"
      "int $0x21\n\t"
      "movw %%cs, %%si\n\t"
      "movw %%si, %%ss\n\t"
      "movl %%cs:probeSavedStack, %%esp\n\t"
      "movw %%si, %%ds\n\t"
      "movw %%si, %%es\n\t"
      "popal\n\t"
      "sbbl %0, %0"
      : "=r"(failed)
      : "a"(0x4B00u), "d"(offsetOf(program)), "b"(offsetOf(&block))
      : "memory", "cc");
  if (failed != 0) return -1;
  Registers r;
  r.ax = 0x4D00;
  callDos(r);
  return r.al();
}

}  // namespace ditdahs::dos
