#include "settings/number_value.h"

#include <gtest/gtest.h>

#include "common/host.h"
#include "support/failing.h"
#include "support/floating.h"

namespace ditdahs {
namespace {

struct Reading {
  const char* text;
  double value;
};

class NumberValueReads : public ::testing::TestWithParam<Reading> {};

TEST_P(NumberValueReads, TheNumberTheTextBeginsWith) {
  EXPECT_EQ(numberValue(GetParam().text).bits(), testing::doubleOf(GetParam().value).bits())
      << '"' << GetParam().text << "\" should read as " << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Decimal, NumberValueReads,
    ::testing::Values(Reading{"", 0}, Reading{"15", 15}, Reading{" \t\r\n15", 15},
                      Reading{"4 050", 4050}, Reading{"1 5", 15}, Reading{"- 5", -5},
                      Reading{"+7", 7}, Reading{"20X", 20}, Reading{"FAST", 0}, Reading{".", 0},
                      Reading{"-", 0}, Reading{"+-5", 0}, Reading{"12.5", 12.5},
                      Reading{"1.2.3", 1.2}, Reading{".5", 0.5}, Reading{"007", 7},
                      Reading{"0.05", 0.05}, Reading{"1E3", 1000}, Reading{"1e3", 1000},
                      Reading{"2D2", 200}, Reading{"2d-2", 0.02}, Reading{"12E", 12},
                      Reading{"12E-", 12}, Reading{"1 E + 2", 100}, Reading{"1.5E-1", 0.15},
                      Reading{"1E2E3", 100}, Reading{"1E-400", 0}, Reading{"1E308", 1e308},
                      // The first 19 significant digits count: this is exactly
                      // halfway between two doubles once the rest is dropped.
                      Reading{"9007199254740993.0000000001", 9007199254740992.0},
                      Reading{"12345678901234567891", 12345678901234567890.0},
                      Reading{"0.00000000000000000000012345", 1.2345e-22}));

INSTANTIATE_TEST_SUITE_P(
    TypeMarks, NumberValueReads,
    ::testing::Values(Reading{"12!", 12}, Reading{"12#", 12}, Reading{"1.5!", 1.5},
                      Reading{"12%", 12}, Reading{"12 %", 12}, Reading{"-32768%", -32768},
                      Reading{"32767%", 32767}, Reading{"70000&", 70000},
                      Reading{"-2147483648&", -2147483648.0}, Reading{"1.2345@", 1.2345},
                      Reading{"20$", 20}, Reading{"-0%", 0}, Reading{"00032767%", 32767},
                      Reading{"2147483647&", 2147483647}, Reading{"-0.5", -0.5}));

INSTANTIATE_TEST_SUITE_P(
    Radix, NumberValueReads,
    ::testing::Values(Reading{"&H14", 20}, Reading{"&h14", 20}, Reading{"&HfF", 255},
                      Reading{"&O17", 15}, Reading{"&o17", 15}, Reading{"&17", 15}, Reading{"&", 0},
                      Reading{"&H", 0}, Reading{"&8", 0}, Reading{"&HFFFF", -1},
                      Reading{"&H8000", -32768}, Reading{"&H10000", 65536},
                      Reading{"&HFFFFFFFF", -1}, Reading{"&H-14", -20}, Reading{"&H 14", 0},
                      Reading{" &H14", 20}, Reading{"&H14%", 20}, Reading{"&HFFFF%", -1}));

class NumberValueFails : public ::testing::TestWithParam<const char*> {};

TEST_P(NumberValueFails, WithTheFailureOfTheRun) {
  EXPECT_TRUE(testing::failureOf([] { numberValue(GetParam()); })) << '"' << GetParam() << '"';
}

INSTANTIATE_TEST_SUITE_P(OverflowAndMarks, NumberValueFails,
                         ::testing::Values("1E400", "-1E309", "99999999999999999999E300", "12.5%",
                                           "12.%", "1E2%", "40000%", "-32769%", "3000000000&",
                                           "1.5&", "1.23456@", "1E2@", "12.5 %", "&HFFFFF%",
                                           "&H100000000", "&O77777777777", "-2147483649&",
                                           "2147483648&", "99999999999999999999%", "32768%",
                                           "&H-80000000&"));

struct Cause {
  const char* text;
  const char* option;
  const char* cause;
};

class NumberValueCauses : public ::testing::TestWithParam<Cause> {};

// The cause names the option and its text as given, blanks after it left out.
TEST_P(NumberValueCauses, NameTheOptionAndItsText) {
  EXPECT_EQ(testing::failureOf([] { numberValue(GetParam().text, GetParam().option); }),
            GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(
    Options, NumberValueCauses,
    ::testing::Values(Cause{"12.5%", "/S=", "Type mismatch in /S=12.5%"},
                      Cause{"12.5 %  ", "/S=", "Type mismatch in /S=12.5 %"},
                      Cause{" 1E400 ", "/P=", "Overflow in /P= 1E400"},
                      Cause{"&H100000000", "/P=", "Overflow in /P=&H100000000"},
                      Cause{"&HFFFFF%", "/P=", "Type mismatch in /P=&HFFFFF%"},
                      Cause{"12.5%", "", "Type mismatch"}, Cause{"1E400", "", "Overflow"}));

}  // namespace
}  // namespace ditdahs
