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

}  // namespace
}  // namespace ditdahs
