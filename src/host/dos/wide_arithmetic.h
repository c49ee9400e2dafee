// A 64-bit shift and division done with 32-bit halves, for a processor that
// has no 64-bit instructions: the runtime's __ashldi3 and __udivdi3, which
// the compiler calls in the DOS build, are these, under names of their own
// so that other builds can test them against their compiler's.
#pragma once

#include <cstdint>

namespace ditdahs::dos {

// value << count, for count from 0 to 63.
std::uint64_t shiftLeftWide(std::uint64_t value, int count);

// dividend / divisor. A divisor of 0 fails the run.
std::uint64_t divideWide(std::uint64_t dividend, std::uint64_t divisor);

}  // namespace ditdahs::dos
