#include "host/dos/wide_arithmetic.h"

#include <bit>

#include "common/failure.h"

namespace ditdahs::dos {
namespace {

struct Halves {
  std::uint32_t low;
  std::uint32_t high;
};
std::uint64_t join(Halves h) { return std::bit_cast<std::uint64_t>(h); }
Halves split(std::uint64_t v) { return std::bit_cast<Halves>(v); }

}  // namespace

std::uint64_t shiftLeftWide(std::uint64_t value, int count) {
  const Halves h = split(value);
  if (count >= 32) return join({0, h.low << (count - 32)});
  if (count == 0) return value;
  return join({h.low << count, (h.high << count) | (h.low >> (32 - count))});
}

// By shifts and subtractions: the divisor is lined up under the dividend's
// highest bit, then taken away wherever it goes, one bit of the quotient at
// a time.
std::uint64_t divideWide(std::uint64_t dividend, std::uint64_t divisor) {
  if (divisor == 0) failRun("Division by zero");
  std::uint64_t quotient = 0;
  int shift = 0;
  while ((divisor >> 63) == 0 && (divisor << 1) <= dividend) {
    divisor <<= 1;
    ++shift;
  }
  for (; shift >= 0; --shift) {
    quotient <<= 1;
    if (dividend >= divisor) {
      dividend -= divisor;
      quotient |= 1;
    }
    divisor >>= 1;
  }
  return quotient;
}

}  // namespace ditdahs::dos
