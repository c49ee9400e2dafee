// CLOCK.COM SECONDS: moves the clock on by SECONDS, as a later run of the
// program sees it: the BIOS's tick count (INT 1Ah AH=01h), from which DOS
// keeps the time of day, over midnight too (without changing the date).
#include <cstdint>

#include "host/dos/interrupts.h"

int dosMain() {
  const auto* tail = reinterpret_cast<const volatile unsigned char*>(0x80);
  std::uint32_t seconds = 0;
  for (unsigned i = 0; i < tail[0]; ++i) {
    const unsigned char c = tail[1 + i];
    if (c >= '0' && c <= '9') seconds = seconds * 10 + (c - '0');
  }
  constexpr std::uint32_t kDayTicks = 0x1800B0;
  std::uint32_t ticks = ditdahs::dos::peekByte(0x40, 0x6C) |
                        static_cast<std::uint32_t>(ditdahs::dos::peekByte(0x40, 0x6D)) << 8 |
                        static_cast<std::uint32_t>(ditdahs::dos::peekByte(0x40, 0x6E)) << 16;
  // 1,193,182 / 65,536 ticks a second.
  ticks =
      (ticks + static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds) * 1193182 / 65536)) %
      kDayTicks;
  std::uint32_t ax = 0x0100;
  std::uint32_t cx = ticks >> 16;
  std::uint32_t dx = ticks & 0xFFFF;
  asm volatile("int $0x1A" : "+a"(ax), "+c"(cx), "+d"(dx) : : "memory", "cc");
  return 0;
}
