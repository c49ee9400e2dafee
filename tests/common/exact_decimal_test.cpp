// The program's own conversions against the C library's, which are exact.
#include "common/exact_decimal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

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
    EXPECT_EQ(decimalToDouble(c.digits, c.exponent), libraryValue(c.digits, c.exponent))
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
    ASSERT_EQ(decimalToDouble(digits, exponent), libraryValue(digits, exponent))
        << digits << "e" << exponent;
  }
}

// Seven digits of the exact value, a half rounded up, from the library's
// exact expansion.
std::string libraryDigits(float x, int& power) {
  char exact[160];
  std::snprintf(exact, sizeof exact, "%.120e", static_cast<double>(x));
  std::string digits(1, exact[0]);
  digits.append(exact + 2, 6);
  power = std::atoi(std::strchr(exact, 'e') + 1);
  if (exact[8] >= '5') {
    int i = 6;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
      digits[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      digits = "1000000";
      ++power;
    } else {
      ++digits[static_cast<std::size_t>(i)];
    }
  }
  return digits;
}

TEST(RoundedDigits, AgreeWithTheExactExpansionOfEverySingle) {
  std::mt19937 random(1994);
  std::vector<float> values = {8.0078125f, 440.123456f, 1.0f, 9.9999995f, 0.5f,   FLT_MAX,
                               FLT_MIN,    1e-45f,      3.0f, 45.0f,      4050.0f};
  for (int i = 0; i < 50000; ++i) {
    const std::uint32_t bits = random() & 0x7FFFFFFF;
    float x = 0;
    std::memcpy(&x, &bits, sizeof x);
    if (x != 0 && x <= FLT_MAX) values.push_back(x);
  }
  for (const float x : values) {
    int power = 0;
    const std::string expected = libraryDigits(x, power);
    const DecimalDigits got = roundedDigits(x, 7);
    ASSERT_EQ(std::string(got.digits, static_cast<std::size_t>(got.count)), expected) << x;
    ASSERT_EQ(got.power, power) << x;
  }
}

}  // namespace
}  // namespace ditdahs
