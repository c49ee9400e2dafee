#include "host/dos/leftover_age.h"

#include "common/leftovers.h"

namespace ditdahs::dos {
namespace {

// The BIOS's timer ticks 1,193,182 / 65,536 times a second: the ticks of
// the window, rounded up.
constexpr auto kWindowTicks = static_cast<std::uint32_t>(
    (static_cast<std::uint64_t>(kLeftoverSeconds) * 1193182 + 65535) / 65536);
constexpr std::uint32_t kDigitMask = 0xFFFFF;
// The ticks of a day, after which the count starts again from 0.
constexpr std::uint32_t kDayTicks = 0x1800B0;

}  // namespace

// The ticks from then to now, or from now to then, within the window: as
// they are, or over the midnight between them.
bool youngByTicks(std::uint32_t digits, std::uint32_t ticksNow) {
  const auto within = [](std::uint32_t ticks) { return (ticks & kDigitMask) < kWindowTicks; };
  return within(ticksNow - digits) || within(digits - ticksNow) ||
         (ticksNow < kWindowTicks && within(ticksNow + kDayTicks - digits)) ||
         (ticksNow > kDayTicks - kWindowTicks && within(digits + kDayTicks - ticksNow));
}

}  // namespace ditdahs::dos
