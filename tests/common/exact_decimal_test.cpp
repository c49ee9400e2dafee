// The program's own conversions against the C library's, which are exact.
#include "common/exact_decimal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "support/floating.h"

namespace ditdahs {
namespace {

double libraryValue(std::uint64_t digits, std::int64_t exponent) {
  const std::string text = std::to_string(digits) + "e" + std::to_string(exponent);
  return std::strtod(text.c_str(), nullptr);
}

TEST(DecimalToDouble, EdgesOfTheDoubleRange) {
  struct Case {
    std::uint64_t digits;
    std::int64_t exponent;
  };
  for (const Case c : {Case{9007199254740993, 0},      // 2^53 + 1: a tie, to even
                       Case{9007199254740995, 0},      // a tie, up to even
                       Case{17976931348623157, 292},   // the largest double
                       Case{17976931348623159, 292},   // past it: infinity
                       Case{22250738585072011, -324},  // the subnormals' edge
                       Case{22250738585072014, -324},  // the smallest normal
                       Case{49406564584124654, -340},  // the smallest subnormal
                       Case{24703282292062327, -340},  // just under half of it: 0
                       Case{24703282292062328, -340},  // just over: it
                       Case{1, 330}, Case{1, -360}, Case{9999999999999999999u, 308}, Case{1, 23},
                       Case{8, 0}, Case{4050, 0}, Case{125, -1}, Case{440123456, -6}}) {
    EXPECT_EQ(decimalToDouble(c.digits, c.exponent).bits(),
              testing::doubleOf(libraryValue(c.digits, c.exponent)).bits())
        << c.digits << "e" << c.exponent;
  }
}

TEST(DecimalToDouble, AgreesWithTheLibraryEverywhere) {
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t digits = random();
    const int length = 1 + static_cast<int>(random() % 19);
    std::uint64_t limit = 1;
    for (int k = 0; k < length; ++k) limit *= 10;
    digits %= limit;
    const std::int64_t exponent = static_cast<std::int64_t>(random() % 720) - 370;
    ASSERT_EQ(decimalToDouble(digits, exponent).bits(),
              testing::doubleOf(libraryValue(digits, exponent)).bits())
        << digits << "e" << exponent;
  }
}

// Seven digits of the exact value, a half rounded up, from the library's
// exact expansion.
SevenDigits libraryDigits(float x) {
  char exact[160];
  std::snprintf(exact, sizeof exact, "%.120e", static_cast<double>(x));
  SevenDigits expected;
  expected.digits = static_cast<std::uint32_t>(exact[0] - '0');
  for (int i = 2; i < 8; ++i)
    expected.digits = expected.digits * 10 + static_cast<std::uint32_t>(exact[i] - '0');
  expected.power = std::atoi(std::strchr(exact, 'e') + 1);
  if (exact[8] >= '5' && ++expected.digits == 10'000'000) {
    expected.digits = 1'000'000;
    ++expected.power;
  }
  return expected;
}

void expectLibraryDigits(float x) {
  const SevenDigits expected = libraryDigits(x);
  const Single single = testing::singleOf(x);
  const SevenDigits got = sevenDigits(single.significand(), single.exponent());
  ASSERT_EQ(got.digits, expected.digits) << x;
  ASSERT_EQ(got.power, expected.power) << x;
}

TEST(SevenDigits, AgreeWithTheExactExpansionOfEverySingle) {
  std::mt19937 random(1994);
  // 1 to 2^23 take a way of their own.
  std::vector<float> values = {8.0078125f, 440.123456f,
                               1.0f,       std::nextafter(1.0f, 0.0f),
                               0x1p23f,    std::nextafter(0x1p23f, 0.0f),
                               9999999.0f, 0.5f,
                               FLT_MAX,    FLT_MIN,
                               1e-45f,     0.009999999776482582f,
                               3.0f,       45.0f,
                               4050.0f,    9.9999995f};
  for (int i = 0; i < 50000; ++i) {
    const std::uint32_t bits = random() & 0x7FFFFFFF;
    float x = 0;
    std::memcpy(&x, &bits, sizeof x);
    if (x != 0 && x <= FLT_MAX) values.push_back(x);
  }
  for (const float x : values) expectLibraryDigits(x);
}

// The first digit's power is first estimated from the number of bits: the
// values where that is hardest are the ends of each power of two's range and
// the Singles on either side of each power of ten.
TEST(SevenDigits, AgreeAtEveryPowerOfTwoAndOfTen) {
  for (int exponent = -149; exponent <= 127; ++exponent) {
    expectLibraryDigits(std::ldexp(1.0f, exponent));
    expectLibraryDigits(std::nextafter(std::ldexp(1.0f, exponent + 1), 0.0f));
  }
  for (int power = -45; power <= 38; ++power) {
    const float near = std::strtof(("1e" + std::to_string(power)).c_str(), nullptr);
    for (const float x : {near, std::nextafter(near, 0.0f), std::nextafter(near, FLT_MAX)}) {
      if (x != 0 && x <= FLT_MAX) expectLibraryDigits(x);
    }
  }
}

}  // namespace
}  // namespace ditdahs
