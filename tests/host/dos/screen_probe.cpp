// SCRPROBE.COM: runs C:\DITDAHS.COM on the console with a command tail that
// no command line can hold (an escape, a carriage return and a line feed in
// the name), then copies the text screen, glyphs and attributes, from
// B800:0000 to SCREEN.BIN.
#include <cstdint>

#include "host/dos/interrupts.h"

using ditdahs::dos::callDos;
using ditdahs::dos::offsetOf;
using ditdahs::dos::ownSegment;
using ditdahs::dos::peekByte;
using ditdahs::dos::Registers;

// Where the stack pointer waits while the other program runs.
asm(R"(
    .data
probeSavedStack:
    .long 0
    .text
)");

namespace {

constexpr char kTail[] = " /N=esc\x1B[2Jcr\rlf\nend";

struct ExecBlock {
  std::uint16_t environment;  // 0: a copy of this one
  std::uint16_t tailOffset, tailSegment;
  std::uint16_t fcb1Offset, fcb1Segment;
  std::uint16_t fcb2Offset, fcb2Segment;
};

void run(const char* program, const char* tail, std::uint8_t length) {
  static char commandTail[128];
  commandTail[0] = static_cast<char>(length);
  for (std::uint8_t i = 0; i < length; ++i) commandTail[1 + i] = tail[i];
  commandTail[1 + length] = '\r';
  static ExecBlock block;
  const std::uint16_t segment = ownSegment();
  block = {0,      static_cast<std::uint16_t>(offsetOf(commandTail)), segment, 0x5C, segment, 0x6C,
           segment};
  asm volatile(
      "pushal\n\t"
      "movl %%esp, %%cs:probeSavedStack\n\t"
      "int $0x21\n\t"
      "movw %%cs, %%si\n\t"
      "movw %%si, %%ss\n\t"
      "movl %%cs:probeSavedStack, %%esp\n\t"
      "movw %%si, %%ds\n\t"
      "movw %%si, %%es\n\t"
      "popal"
      :
      : "a"(0x4B00u), "d"(offsetOf(program)), "b"(offsetOf(&block))
      : "memory", "cc");
}

}  // namespace

int dosMain() {
  // Only this segment is kept, so that DOS has room for the other program.
  Registers r;
  r.ax = 0x4A00;
  r.bx = 0x1000;
  callDos(r);
  run("C:\\DITDAHS.COM", kTail, sizeof kTail - 1);

  static char screen[4000];
  for (std::uint16_t i = 0; i < sizeof screen; ++i)
    screen[i] = static_cast<char>(peekByte(0xB800, i));
  r = {};
  r.ax = 0x3C00;
  r.cx = 0;
  r.dx = offsetOf("SCREEN.BIN");
  callDos(r);
  if (r.carry) return 1;
  const std::uint32_t handle = r.ax16();
  r = {};
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = sizeof screen;
  r.dx = offsetOf(screen);
  callDos(r);
  r = {};
  r.ax = 0x3E00;
  r.bx = handle;
  callDos(r);
  return 0;
}
