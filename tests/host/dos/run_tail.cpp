// RUNTAIL.COM HEX: runs C:\DITDAHS.COM with the command tail that HEX spells
// in hexadecimal digits, byte for byte as the program finds it at 80h of its
// prefix: the length byte first, then the bytes after it (the carriage
// return too, or none), the rest of the 128 bytes zero. So a tail can hold
// what no command line can (a NUL byte) and a length byte can lie. Ends with
// DITDAHS.COM's status; 254 when it could not be run.
#include <cstdint>

#include "host/dos/interrupts.h"

using ditdahs::dos::callDos;
using ditdahs::dos::offsetOf;
using ditdahs::dos::ownSegment;
using ditdahs::dos::Registers;

// Where the stack pointer waits while the other program runs.
asm(R"(
    .data
runTailStack:
    .long 0
    .text
)");

namespace {

struct ExecBlock {
  std::uint16_t environment;  // 0: a copy of this one
  std::uint16_t tailOffset, tailSegment;
  std::uint16_t fcb1Offset, fcb1Segment;
  std::uint16_t fcb2Offset, fcb2Segment;
};

int digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int dosMain() {
  static char tail[128];
  const auto* own = reinterpret_cast<const volatile unsigned char*>(0x80);
  std::uint16_t bytes = 0;
  int high = -1;
  for (std::uint16_t i = 0; i < own[0] && bytes < sizeof tail; ++i) {
    const int value = digit(own[1 + i]);
    if (value < 0) continue;
    if (high < 0) {
      high = value;
    } else {
      tail[bytes++] = static_cast<char>(high << 4 | value);
      high = -1;
    }
  }
  // Only this segment is kept, so that DOS has room for the other program.
  Registers r;
  r.ax = 0x4A00;
  r.bx = 0x1000;
  callDos(r);
  static ExecBlock block;
  const std::uint16_t segment = ownSegment();
  block = {0, static_cast<std::uint16_t>(offsetOf(tail)), segment, 0x5C, segment, 0x6C, segment};
  std::uint32_t failed = 0;
  asm volatile(
      "pushal\n\t"
      "movl %%esp, %%cs:runTailStack\n\t"
      "int $0x21\n\t"
      "movw %%cs, %%si\n\t"
      "movw %%si, %%ss\n\t"
      "movl %%cs:runTailStack, %%esp\n\t"
      "movw %%si, %%ds\n\t"
      "movw %%si, %%es\n\t"
      "popal\n\t"
      "setc %b0"
      : "=q"(failed)
      : "a"(0x4B00u), "d"(offsetOf("C:\\DITDAHS.COM")), "b"(offsetOf(&block))
      : "memory", "cc");
  if ((failed & 0xFF) != 0) return 254;
  r = {};
  r.ax = 0x4D00;
  callDos(r);
  return r.al();
}
