#include "page/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "support/floating.h"

namespace ditdahs {
namespace {

using testing::singleOf;

struct Written {
  float value;
  const char* text;
};

class NumberTextWrites : public ::testing::TestWithParam<Written> {};

TEST_P(NumberTextWrites, TheSingleAsText) {
  EXPECT_EQ(numberText(singleOf(GetParam().value)), GetParam().text) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    FixedForm, NumberTextWrites,
    ::testing::Values(Written{0.0f, " 0"}, Written{-0.0f, " 0"}, Written{500.0f, " 500"},
                      Written{10.0f, " 10"}, Written{90.0f, " 90"}, Written{-5.0f, "-5"},
                      Written{440.5f, " 440.5"}, Written{0.5f, " .5"}, Written{0.1f, " .1"},
                      Written{-0.25f, "-.25"}, Written{440.123456f, " 440.1234"},
                      Written{4050.0f, " 4050"}, Written{1234567.0f, " 1234567"},
                      Written{9999999.0f, " 9999999"}, Written{1e-7f, " .0000001"},
                      // Rounds up through every digit.
                      Written{0.009999999776482582f, " .01"}, Written{99999.9921875f, " 99999.99"},
                      Written{123.456f, " 123.456"}, Written{1.0f, " 1"},
                      // Exactly half: away from zero, not to even.
                      Written{4049.0625f, " 4049.063"}, Written{8.0078125f, " 8.007813"},
                      Written{-8.0078125f, "-8.007813"}));

INSTANTIATE_TEST_SUITE_P(
    ExponentForm, NumberTextWrites,
    ::testing::Values(Written{1e7f, " 1E+07"}, Written{1e8f, " 1E+08"},
                      Written{12345678.0f, " 1.234568E+07"},
                      // Exactly half: away from zero, not to even.
                      Written{12345665.0f, " 1.234567E+07"}, Written{-12345665.0f, "-1.234567E+07"},
                      Written{16777215.0f, " 1.677722E+07"}, Written{1.5e-7f, " 1.5E-07"},
                      Written{1e-8f, " 1E-08"}, Written{99999997952.0f, " 1E+11"},
                      Written{99999992.0f, " 9.999999E+07"},
                      Written{std::numeric_limits<float>::max(), " 3.402823E+38"},
                      Written{std::numeric_limits<float>::denorm_min(), " 1.401298E-45"}));

INSTANTIATE_TEST_SUITE_P(NotNumbers, NumberTextWrites,
                         ::testing::Values(Written{std::numeric_limits<float>::infinity(), " INF"},
                                           Written{-std::numeric_limits<float>::infinity(), "-INF"},
                                           Written{std::numeric_limits<float>::quiet_NaN(),
                                                   " NAN"}));

// The text of a Single from 1 up to 10^7, from the library's exact expansion
// of it (no Single in that range has more than 23 decimals): seven significant
// digits, a half rounded away from zero, trailing zeros dropped, fixed form.
std::string referenceText(float x) {
  char exact[64];
  char* end = std::to_chars(exact, exact + sizeof exact, static_cast<double>(x),
                            std::chars_format::fixed, 23)
                  .ptr;
  std::string digits(exact, end);
  std::size_t whole = digits.find('.');
  digits.erase(whole, 1);
  const bool up = digits[7] >= '5';
  digits.resize(7);
  if (up) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(0, "1");
      ++whole;
    } else {
      ++digits[i - 1];
    }
  }
  std::string text = " " + digits.substr(0, whole) + "." + digits.substr(whole);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

TEST(NumberText, AgreesWithTheExactExpansionFromOneToTenMillion) {
  std::mt19937 random(1994);
  const testing::FloatBits range = testing::floatsFrom(1, std::nextafter(1e7f, 0.0f));
  for (int i = 0; i < 1'000'000; ++i) {
    const auto bits = range.from + static_cast<std::uint32_t>(random() % (range.to - range.from));
    const float x = std::bit_cast<float>(bits);
    ASSERT_EQ(numberText(singleOf(x)), referenceText(x)) << x;
  }
  for (const float x : {1.0f, std::nextafter(1.0f, 2.0f), std::nextafter(1e7f, 0.0f)}) {
    EXPECT_EQ(numberText(singleOf(x)), referenceText(x)) << x;
  }
}

// Every Single from 45 to 4050, each tone the settings let through.
constexpr int kToneShards = 16;

class EveryTone : public ::testing::TestWithParam<int> {};

TEST_P(EveryTone, IsWrittenAsItsExactExpansionRounded) {
  const testing::FloatBits tones = testing::floatsFrom(45, 4050, GetParam(), kToneShards);
  for (std::uint32_t bits = tones.from; bits < tones.to; ++bits) {
    const float tone = std::bit_cast<float>(bits);
    const std::string text = numberText(Single::fromBits(bits));
    if (text != referenceText(tone)) {
      FAIL() << "at " << tone << ": \"" << text << "\", expected \"" << referenceText(tone) << '"';
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, EveryTone, ::testing::Range(0, kToneShards));

}  // namespace
}  // namespace ditdahs
