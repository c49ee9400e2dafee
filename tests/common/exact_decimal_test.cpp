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
#include <vector>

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

// Whole numbers below 2^53 are Doubles exactly and take a way of their own:
// every power of ten that keeps them there, and the numbers on either side
// of 2^53, where it ends.
TEST(DecimalToDouble, WholeNumbersUpToAndPast2To53) {
  constexpr std::uint64_t kEdge = std::uint64_t{1} << 53;
  std::vector<std::uint64_t> digits = {1, 5, 9, 15, 500, 4050, 900719925474099, 900719925474100};
  for (std::uint64_t d = kEdge - 3; d <= kEdge + 3; ++d) digits.push_back(d);
  for (std::uint64_t power = 1; power <= 1'000'000'000'000'000'000u; power *= 10) {
    digits.push_back(power - 1);
    digits.push_back(power);
  }
  for (const std::uint64_t d : digits) {
    for (std::int64_t exponent = 0; exponent <= 25; ++exponent) {
      ASSERT_EQ(decimalToDouble(d, exponent).bits(),
                testing::doubleOf(libraryValue(d, exponent)).bits())
          << d << "e" << exponent;
    }
  }
}

// Digits of any length: those that decide between two Doubles lie far past
// the 19th, up to the 767th, and those past the 800th only say whether the
// number lies above the digits before them.
TEST(DecimalToDouble, DigitsOfAnyLength) {
  // 100 + 2^-47, halfway between two Doubles, exactly.
  const std::string halfway = "10000000000000000710542735760100185871124267578125";
  // 2.5 times the smallest subnormal, halfway between twice and three times
  // it, from 2^-1074's exact digits times 25, 753 digits.
  char smallest[1200];
  std::snprintf(smallest, sizeof smallest, "%.1100e", std::ldexp(1.0, -1074));
  std::string tiny(smallest, std::strchr(smallest, 'e'));
  tiny.erase(1, 1);  // the point
  tiny.erase(tiny.find_last_not_of('0') + 1);
  int carry = 0;
  for (auto digit = tiny.rbegin(); digit != tiny.rend(); ++digit) {
    const int product = (*digit - '0') * 25 + carry;
    *digit = static_cast<char>('0' + product % 10);
    carry = product / 10;
  }
  tiny.insert(0, std::to_string(carry));
  // 2^-1074 is 4.94...e-324: its first digit stands at 10^-324, and times 25
  // its digits start one place higher.
  const auto tinyExponent = -324 + 2 - static_cast<std::int64_t>(tiny.size());
  struct Case {
    std::string digits;
    std::int64_t exponent;
  };
  const std::vector<Case> cases = {
      {halfway, -47},
      {halfway + std::string(2000, '0'), -2047},
      {halfway + std::string(2000, '0') + "1", -2048},
      {std::string(3000, '0') + "125", -1},
      {std::string(900, '9'), -900},
      {std::string(900, '9'), -590},  // just under 10^310: infinity
      {"17976931348623158079" + std::string(400, '0'), 289 - 400},
      {tiny, tinyExponent},
      {tiny + std::string(900, '0'), tinyExponent - 900},
      {tiny + std::string(900, '0') + "1", tinyExponent - 901},
      {"1", -325},
      {"3", -324},
      {"0", 0},
  };
  for (const Case& c : cases) {
    const std::string text = c.digits + "e" + std::to_string(c.exponent);
    EXPECT_EQ(decimalToDouble(c.digits, c.exponent).bits(),
              testing::doubleOf(std::strtod(text.c_str(), nullptr)).bits())
        << c.digits.substr(0, 30) << "... (" << c.digits.size() << " digits) e" << c.exponent;
  }
  std::mt19937_64 random(20261225);
  for (int i = 0; i < 2000; ++i) {
    std::string digits(1 + random() % 900, '0');
    for (char& d : digits) d = static_cast<char>('0' + random() % 10);
    const std::int64_t exponent =
        static_cast<std::int64_t>(random() % 700) - 350 - static_cast<std::int64_t>(digits.size());
    const std::string text = digits + "e" + std::to_string(exponent);
    ASSERT_EQ(decimalToDouble(digits, exponent).bits(),
              testing::doubleOf(std::strtod(text.c_str(), nullptr)).bits())
        << text;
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
