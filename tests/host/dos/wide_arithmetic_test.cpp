// The DOS build's 64-bit shifts and division, done with 32-bit halves,
// against this compiler's own 64-bit arithmetic.
#include "host/dos/wide_arithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "support/failing.h"

namespace ditdahs::dos {
namespace {

// Values that sit at the edges of the halves, then random ones of every
// length from 1 to 64 bits.
std::vector<std::uint64_t> values() {
  std::vector<std::uint64_t> v = {0,
                                  1,
                                  2,
                                  3,
                                  7,
                                  10,
                                  0x7FFF'FFFF,
                                  0x8000'0000,
                                  0xFFFF'FFFF,
                                  0x1'0000'0000,
                                  0x1'0000'0001,
                                  0xFFFF'FFFF'0000'0000,
                                  0x8000'0000'0000'0000,
                                  0x8000'0000'0000'0001,
                                  0x7FFF'FFFF'FFFF'FFFF,
                                  0xFFFF'FFFF'FFFF'FFFE,
                                  0xFFFF'FFFF'FFFF'FFFF,
                                  0x0123'4567'89AB'CDEF};
  std::mt19937_64 random(1994);
  for (int bits = 1; bits <= 64; ++bits) {
    for (int i = 0; i < 8; ++i) {
      const std::uint64_t top = std::uint64_t{1} << (bits - 1);
      v.push_back(top | (random() & (top - 1)));
    }
  }
  return v;
}

TEST(WideArithmetic, ShiftsByEveryCount) {
  for (const std::uint64_t value : values()) {
    for (int count = 0; count < 64; ++count) {
      EXPECT_EQ(shiftLeftWide(value, count), value << count) << value << " << " << count;
    }
  }
}

TEST(WideArithmetic, Quotients) {
  const std::vector<std::uint64_t> all = values();
  for (const std::uint64_t dividend : all) {
    for (const std::uint64_t divisor : all) {
      if (divisor == 0) continue;
      EXPECT_EQ(divideWide(dividend, divisor), dividend / divisor) << dividend << " / " << divisor;
    }
  }
}

TEST(WideArithmetic, DivisionByZeroFailsTheRun) {
  EXPECT_EQ(testing::failureOf([&] { divideWide(12, 0); }), "Division by zero");
}

}  // namespace
}  // namespace ditdahs::dos
