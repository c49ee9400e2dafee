#include "page/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace ditdahs {
namespace {

struct Written {
  float value;
  const char* text;
};

class NumberTextWrites : public ::testing::TestWithParam<Written> {};

TEST_P(NumberTextWrites, TheSingleAsText) {
  EXPECT_EQ(numberText(GetParam().value), GetParam().text) << GetParam().value;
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
                      Written{0.009999999776482582f, " .01"}, Written{123.456f, " 123.456"}));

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

}  // namespace
}  // namespace ditdahs
