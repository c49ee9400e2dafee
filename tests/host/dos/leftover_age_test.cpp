// Whether a leftover may be a live run's, by the BIOS tick count its name
// carries: younger than two minutes, by the timer's 1,193,182 / 65,536
// ticks a second, over midnight and the 20 bits of the digits too.
#include "host/dos/leftover_age.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "common/leftovers.h"

namespace ditdahs::dos {
namespace {

constexpr std::uint32_t kDay = 0x1800B0;  // ticks from midnight to midnight

// Seconds as the timer ticks them.
double seconds(std::uint32_t ticks) { return ticks * 65536.0 / 1193182.0; }

TEST(LeftoverAge, YoungerThanTwoMinutesByTheTicksSinceItsDigits) {
  for (const std::uint32_t made :
       {0u, 1000u, 0x7FFFFu, 0xFFFF0u, 0x100000u, kDay - 5000, kDay - 1000}) {
    for (std::uint32_t elapsed = 0; elapsed < 3000; ++elapsed) {
      const std::uint32_t now = (made + elapsed) % kDay;
      EXPECT_EQ(youngByTicks(made & 0xFFFFF, now), seconds(elapsed) < kLeftoverSeconds)
          << made << " " << elapsed;
    }
  }
}

// Digits a little ahead of the clock may be another machine's live run;
// further ahead, as after a reboot or with the clock set back, they are old:
// no clock keeps a leftover for ever.
TEST(LeftoverAge, DigitsALittleAheadOfTheClockAreYoungFurtherAheadOld) {
  for (const std::uint32_t now : {0u, 5000u, 0x80000u, 0xFFFF0u, kDay - 1000, kDay - 1}) {
    for (std::uint32_t ahead = 1; ahead < 3000; ++ahead) {
      EXPECT_EQ(youngByTicks(((now + ahead) % kDay) & 0xFFFFF, now),
                seconds(ahead) < kLeftoverSeconds)
          << now << " " << ahead;
    }
    for (const std::uint32_t ahead : {5000u, 50000u, 0x40000u}) {
      EXPECT_FALSE(youngByTicks(((now + ahead) % kDay) & 0xFFFFF, now)) << now << " " << ahead;
    }
  }
}

}  // namespace
}  // namespace ditdahs::dos
