#include "page/morse.h"

#include <gtest/gtest.h>

#include <string>

#include "support/expected_page.h"
#include "support/pages.h"

namespace ditdahs {
namespace {

TEST(ElementsFor, EveryByteHasTheTableEntryOrTheQuestionMarks) {
  for (int byte = 0; byte < 256; ++byte) {
    const char ch = static_cast<char>(byte);
    EXPECT_EQ(elementsFor(ch), testing::expectedElements(ch)) << byte;
  }
}

// The page makes each entry's lines once: two characters share an entry
// exactly when they key the same elements.
TEST(MorseEntry, OneForEachDistinctKeying) {
  for (int a = 0; a < 256; ++a) {
    const char x = static_cast<char>(a);
    ASSERT_LT(morseEntry(x), kMorseEntries) << a;
    for (int b = 0; b < 256; ++b) {
      const char y = static_cast<char>(b);
      ASSERT_EQ(morseEntry(x) == morseEntry(y), elementsFor(x) == elementsFor(y)) << a << " " << b;
    }
  }
}

// What a page keys after its comment lines.
std::string keyed(const std::string& name) {
  const std::string page = testing::writtenPage(name);
  return page.substr(page.find("\r\n;\r\n") + 5);
}

// O'BRIEN does not sound as O,BRIEN; a character the code lacks sounds as a
// question mark.
TEST(Keying, TheApostropheIsNoCommaAndAHyphenIsAQuestionMark) {
  EXPECT_NE(keyed("O'BRIEN"), keyed("O,BRIEN"));
  EXPECT_NE(keyed("O'BRIEN"), keyed("O?BRIEN"));
  EXPECT_EQ(keyed("MARY-ANN"), keyed("MARY?ANN"));
}

TEST(CharacterFor, ReadsEveryEntryBack) {
  for (const char ch : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'.,? ")) {
    EXPECT_EQ(characterFor(elementsFor(ch)), ch);
  }
  EXPECT_EQ(characterFor("SSSSSSSSP"), '\0');
}

}  // namespace
}  // namespace ditdahs
