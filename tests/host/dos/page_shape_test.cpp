// What the DOS sweep takes for a page of the program's own: every page the
// page stage writes, fed whole or in reads of any size, and nothing that is
// not one; and the tally that tells the page read back from another.
#include "host/dos/page_shape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/pages.h"

namespace ditdahs::dos {
namespace {

bool isPage(const std::string& bytes, std::size_t read = 0) {
  PageShape shape;
  if (read == 0) {
    shape.feed(bytes);
  } else {
    for (std::size_t at = 0; at < bytes.size(); at += read)
      shape.feed(std::string_view(bytes).substr(at, read));
  }
  return shape.whole();
}

// Pages of names of every kind of character, speeds and tones with
// fractions, and a name whose line ends and NUL the header writes as blanks.
std::vector<std::string> pages() {
  std::vector<std::string> made;
  const char* names[] = {"JOHN DOE", "", "O'BRIEN, MARY-ANN 1.2?", "A\r\nB\x1A\0C", "\x90\xE1\xFE"};
  for (const char* name : names) made.push_back(testing::writtenPage(name));
  made.push_back(testing::writtenPage(std::string("A\r\nB\x1A\0C", 8)));
  made.push_back(testing::writtenPage("JOHN DOE", "37.5", "440.123456"));
  made.push_back(testing::writtenPage("JOHN DOE", "5", "4050"));
  made.push_back(testing::writtenPage(std::string(300, 'X') + "-N=1/!"));
  return made;
}

TEST(PageShape, EveryPageThePageStageWritesIsOne) {
  for (const std::string& page : pages()) {
    EXPECT_TRUE(isPage(page)) << page.substr(0, 200);
    for (const std::size_t read : {1u, 2u, 3u, 7u, 512u, 2048u})
      EXPECT_TRUE(isPage(page, read)) << read;
  }
}

// Cut anywhere but at the end of a command line, a page is none (cut there,
// only the size its entry gives tells it from the whole).
TEST(PageShape, APageCutShortIsNoneButAtTheEndOfALine) {
  const std::string page = testing::writtenPage("JOHN");
  const std::size_t header = page.find("TONE");
  for (std::size_t size = 0; size < page.size(); ++size) {
    const bool lineEnd = size >= header && page[size - 1] == '\n';
    EXPECT_EQ(isPage(page.substr(0, size)), lineEnd) << size;
  }
}

TEST(PageShape, NothingElseIsOne) {
  const std::string page = testing::writtenPage("JOHN DOE");
  std::string lineFeeds;
  for (const char c : page) {
    if (c != '\r') lineFeeds += c;
  }
  std::string otherMark = page;
  otherMark[4] = 'X';
  const std::size_t commands = page.find("TONE");
  const std::string cases[] = {
      "",
      "the old page\r\n",
      "CALLER ONE\r\nCALLER TWO\r\n",
      std::string(600, 'J'),
      lineFeeds,
      page.substr(0, 40) + "\n" + page.substr(40),
      page + "\x1A",
      page + "TONE",
      page + "REM\r\n",
      page.substr(0, commands) + ";\r\n" + page.substr(commands),
      page.substr(0, commands) + "TONE 500 10\rWAIT 10\r\n",
      page.substr(0, commands) + "TONE 500 1X\r\n",
      page.substr(0, commands) + "WAIT\r\n",
      page.substr(0, commands) + "BEEP 10\r\n",
      otherMark,
      page.substr(2),
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(isPage(bytes)) << bytes.substr(0, 80);
}

ByteTally tallied(const std::string& bytes, std::size_t read) {
  ByteTally tally;
  for (std::size_t at = 0; at < bytes.size(); at += read)
    tally.add(std::string_view(bytes).substr(at, read));
  return tally;
}

// The same bytes read the same way tally the same; a page and one that
// differs from it in any one byte, in the order of two words, or in its
// end do not.
TEST(ByteTally, TellsAPageFromAnyOtherOfItsSize) {
  const std::string page = testing::writtenPage("JOHN DOE");
  EXPECT_EQ(tallied(page, 2048), tallied(page, 2048));
  EXPECT_EQ(tallied(page, 2048).size(), page.size());
  for (std::size_t at = 0; at < page.size(); ++at) {
    std::string changed = page;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    EXPECT_FALSE(tallied(changed, 2048) == tallied(page, 2048)) << at;
  }
  std::string swapped = page;
  std::swap_ranges(swapped.begin() + 40, swapped.begin() + 44, swapped.begin() + 44);
  EXPECT_FALSE(tallied(swapped, 2048) == tallied(page, 2048));
  EXPECT_FALSE(tallied(page.substr(0, page.size() - 1), 2048) == tallied(page, 2048));
  EXPECT_FALSE(tallied(testing::writtenPage("JOHN DOF"), 2048) == tallied(page, 2048));
}

}  // namespace
}  // namespace ditdahs::dos
