// How old a leftover is, by the time stamp its name carries: the digits of
// a run's names are the low 20 bits of the BIOS's tick count (18.2 a second,
// from midnight) when the run made its new page. It knows nothing of DOS, so
// that other builds can test it.
#pragma once

#include <cstdint>

namespace ditdahs::dos {

// Whether names of those digits may be a live run's at ticksNow: made less
// than kLeftoverSeconds before or, by another machine's clock, after it,
// midnight between them or not. Digits further ahead of the clock (as after
// a reboot, or a clock set back) count as old, so that no clock can keep a
// leftover for ever.
bool youngByTicks(std::uint32_t digits, std::uint32_t ticksNow);

}  // namespace ditdahs::dos
