#include "page/morse.h"

#include <gtest/gtest.h>

#include <string>

#include "support/expected_page.h"

namespace ditdahs {
namespace {

TEST(ElementsFor, EveryByteHasTheTableEntryOrTheQuestionMarks) {
  for (int byte = 0; byte < 256; ++byte) {
    const char ch = static_cast<char>(byte);
    EXPECT_EQ(elementsFor(ch), testing::expectedElements(ch)) << byte;
  }
}

TEST(ElementsFor, TheApostropheHasItsOwnCode) {
  EXPECT_EQ(elementsFor('\''), "SLLLLSP");
  EXPECT_NE(elementsFor('\''), elementsFor(','));
  EXPECT_EQ(elementsFor('-'), elementsFor('?'));
  EXPECT_EQ(elementsFor(' '), "PP");
}

TEST(CharacterFor, ReadsEveryEntryBack) {
  for (const char ch : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'.,? ")) {
    EXPECT_EQ(characterFor(elementsFor(ch)), ch);
  }
  EXPECT_EQ(characterFor("SSSSSSSSP"), '\0');
}

}  // namespace
}  // namespace ditdahs
