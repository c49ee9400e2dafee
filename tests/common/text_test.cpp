#include "common/text.h"

#include <gtest/gtest.h>

namespace ditdahs {
namespace {

TEST(Text, UpperAsciiLeavesOtherBytesAlone) {
  EXPECT_EQ(upperAscii("john doe \x82\xE9z{"), "JOHN DOE \x82\xE9Z{");
  std::string text = "A B \t  ";
  trimTrailingSpaces(text);
  EXPECT_EQ(text, "A B \t");
  text = "   ";
  trimTrailingSpaces(text);
  EXPECT_EQ(text, "");
}

TEST(Text, DecimalTextFillsOutWithZerosInFront) {
  struct Case {
    std::uint32_t value;
    std::size_t digits;
    const char* text;
  };
  for (const Case& c : {Case{0, 1, "0"}, Case{7, 2, "07"}, Case{0, 2, "00"}, Case{59, 2, "59"},
                        Case{123, 2, "123"}, Case{5, 4, "0005"}, Case{1994, 4, "1994"},
                        Case{83, 1, "83"}, Case{4294967295u, 1, "4294967295"}}) {
    EXPECT_EQ(decimalText(c.value, c.digits), c.text) << c.value << " in " << c.digits;
  }
}

}  // namespace
}  // namespace ditdahs
