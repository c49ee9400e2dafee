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

TEST(Text, SplitAtLeavesOutEmptyPieces) {
  using Pieces = std::vector<std::string_view>;
  struct Case {
    const char* text;
    const char* separators;
    Pieces pieces;
  };
  for (const Case& c :
       {Case{"", "/", {}}, Case{"/", "/", {}}, Case{"RA", "/", {"RA"}},
        Case{"//srv//ra/", "/", {"srv", "ra"}},
        Case{"C:\\RA/node 1\\", "/\\", {"C:", "RA", "node 1"}},
        Case{"back\\slash/x", "/", {"back\\slash", "x"}}, Case{"a.b", ".", {"a", "b"}}}) {
    EXPECT_EQ(splitAt(c.text, c.separators), c.pieces) << c.text;
  }
}

}  // namespace
}  // namespace ditdahs
