// The program's integer arithmetic on Singles and Doubles against the build
// machine's floating point, which rounds to nearest with ties to even.
#include "common/binary_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "support/floating.h"

namespace ditdahs {
namespace {

using testing::doubleOf;
using testing::singleOf;
using testing::valueOf;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kSmallest = std::numeric_limits<float>::denorm_min();
constexpr float kLargest = std::numeric_limits<float>::max();

// The same Single, or both NaNs.
::testing::AssertionResult sameSingle(Single got, float expected) {
  if (std::isnan(expected) ? got.isNan() : got.bits() == std::bit_cast<std::uint32_t>(expected)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "got " << valueOf(got) << " (0x" << std::hex << got.bits() << "), expected " << expected
         << " (0x" << std::bit_cast<std::uint32_t>(expected) << ")";
}

// Singles of every kind: zeros, subnormals, normals, the largest, infinities
// and NaNs, both signs, and random bits.
std::vector<float> someSingles(int randomCount) {
  std::vector<float> values = {
      0.0f,  kSmallest, 2 * kSmallest, 3 * kSmallest, std::numeric_limits<float>::min(),
      1.0f,  1.5f,      3.0f,          5.0f,          40.0f,
      60.0f, 4050.0f,   kLargest,      kInfinity,     std::numeric_limits<float>::quiet_NaN()};
  const std::size_t named = values.size();
  for (std::size_t i = 0; i < named; ++i) values.push_back(-values[i]);
  std::mt19937 random(5050);
  for (int i = 0; i < randomCount; ++i)
    values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
  return values;
}

TEST(SingleNearest, RoundsLikeTheMachine) {
  std::mt19937_64 random(1024);
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t significand = static_cast<std::uint32_t>(random()) >> (random() % 32);
    const int exponent = static_cast<int>(random() % 340) - 200;
    const bool negative = random() % 2 == 0;
    // Exact in a double, whose conversion to float rounds once.
    const double exact = std::ldexp(static_cast<double>(significand), exponent);
    ASSERT_TRUE(sameSingle(Single::nearest(negative, significand, exponent),
                           static_cast<float>(negative ? -exact : exact)))
        << significand << " * 2^" << exponent;
    if (significand >= (1u << 24)) {
      // A little above: a quarter of the lowest bit.
      const double above = std::ldexp(significand + 0.25, exponent);
      ASSERT_TRUE(sameSingle(Single::nearest(false, significand, exponent, true),
                             static_cast<float>(above)))
          << significand << ".25 * 2^" << exponent;
    }
  }
}

TEST(SingleNearest, TiesGoToTheEvenOne) {
  struct Case {
    std::uint32_t significand;
    int exponent;
    float expected;
  };
  for (const Case c : {Case{(1u << 24) + 1, 0, 16777216.0f}, Case{(1u << 24) + 3, 0, 16777220.0f},
                       Case{(1u << 25) - 1, 0, 33554432.0f},  // up to the next power of two
                       Case{1, -150, 0.0f}, Case{3, -150, 2 * kSmallest}, Case{1, -151, 0.0f},
                       Case{(1u << 24) - 1, 104, kLargest}, Case{(1u << 25) - 1, 103, kInfinity},
                       Case{1, 128, kInfinity}}) {
    EXPECT_TRUE(sameSingle(Single::nearest(false, c.significand, c.exponent), c.expected))
        << c.significand << " * 2^" << c.exponent;
  }
}

TEST(SingleWhole, IsTheNumberExactly) {
  for (std::uint32_t n = 0; n < (1u << 24); n += 1 + n / 7) {
    EXPECT_TRUE(sameSingle(Single::whole(n), static_cast<float>(n))) << n;
  }
  for (const std::uint32_t n : {(1u << 24) - 1, 1u << 24, 1u << 31}) {
    EXPECT_TRUE(sameSingle(Single::whole(n), static_cast<float>(n))) << n;
  }
  static_assert(Single::whole(60).bits() == 0x42700000);
}

TEST(SingleParts, GiveTheValue) {
  for (const float x : someSingles(10000)) {
    if (std::isnan(x) || std::isinf(x)) continue;
    const Single single = singleOf(x);
    EXPECT_LT(single.significand(), 1u << 24);
    EXPECT_EQ(std::ldexp(static_cast<double>(single.significand()), single.exponent()),
              std::fabs(static_cast<double>(x)))
        << x;
    EXPECT_EQ(single.negative(), std::signbit(x));
  }
}

TEST(SingleDivision, IsCorrectlyRounded) {
  const std::vector<float> values = someSingles(1000);
  for (const float x : values) {
    for (const float y : values) {
      ASSERT_TRUE(sameSingle(singleOf(x) / singleOf(y), x / y)) << x << " / " << y;
    }
  }
}

TEST(SingleTimes, IsCorrectlyRounded) {
  for (const float x : someSingles(20000)) {
    for (std::uint32_t factor = 0; factor < 256; factor += 1 + factor / 16) {
      ASSERT_TRUE(sameSingle(singleOf(x).times(factor), x * static_cast<float>(factor)))
          << x << " * " << factor;
    }
  }
}

TEST(DoubleToSingle, RoundsLikeTheMachine) {
  std::vector<double> values = {0.0,
                                1.0 + 0x1p-24,      // a tie, down to even
                                1.0 + 3 * 0x1p-24,  // a tie, up to even
                                1.0 + 0x1p-24 + 0x1p-52,
                                0x1p-150,  // half the smallest subnormal: to 0
                                0x1p-150 + 0x1p-200,
                                0x1.8p-149,  // a tie between subnormals
                                0x1.fffffep-127,
                                0x1.ffffffp-127,  // up to the smallest normal
                                0x1.ffffffp127,   // the largest and a half: to infinity
                                0x1.fffffefffffffp127,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                440.123456,
                                18.75};
  const std::size_t named = values.size();
  for (std::size_t i = 0; i < named; ++i) values.push_back(-values[i]);
  std::mt19937_64 random(4050);
  for (int i = 0; i < 200000; ++i) {
    // Mostly near the Singles' range, where the rounding happens.
    const std::uint64_t bits = random();
    const std::uint64_t biased = 1023 - 160 + bits % 300;
    values.push_back(
        std::bit_cast<double>((bits & 0x800FFFFFFFFFFFFF) | (i % 4 == 0 ? bits : biased << 52)));
  }
  for (const double x : values) {
    ASSERT_TRUE(sameSingle(doubleOf(x).toSingle(), static_cast<float>(x))) << x;
  }
}

TEST(DoubleWithin, FollowsTheOrderOfValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const std::vector<double> values = {0.0,
                                      -0.0,
                                      std::numeric_limits<double>::denorm_min(),
                                      -5.0,
                                      -50.0,
                                      4.999999999999999,
                                      5.0,
                                      5.000000000000001,
                                      17.25,
                                      50.0,
                                      50.00000000000001,
                                      44.99999999999999,
                                      45.0,
                                      4050.0,
                                      4050.000000000001,
                                      std::numeric_limits<double>::max(),
                                      infinity,
                                      -infinity,
                                      nan,
                                      -nan};
  for (const auto& [low, high] :
       {std::pair{5.0, 50.0}, std::pair{45.0, 4050.0}, std::pair{0x1p-1074, 0x1p1023}}) {
    for (const double x : values) {
      EXPECT_EQ(doubleOf(x).within(doubleOf(low), doubleOf(high)), low <= x && x <= high)
          << x << " in " << low << " to " << high;
    }
  }
}

TEST(DoubleWhole, IsTheNumberExactly) {
  for (const std::int64_t n :
       {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{5}, std::int64_t{4050},
        std::int64_t{-32768}, std::int64_t{2147483648}, std::int64_t{-2147483648},
        (std::int64_t{1} << 53) - 1, -(std::int64_t{1} << 53) + 1}) {
    EXPECT_EQ(Double::whole(n).bits(), doubleOf(static_cast<double>(n)).bits()) << n;
  }
  EXPECT_EQ(Double::whole(-7).negated().bits(), doubleOf(7.0).bits());
}

}  // namespace
}  // namespace ditdahs
