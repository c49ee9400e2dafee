#include "page/page_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "common/version.h"
#include "host/memory/memory_host.h"
#include "support/expected_page.h"
#include "support/failing.h"
#include "support/floating.h"
#include "support/pages.h"

namespace ditdahs {
namespace {

struct Elements {
  double speed;
  double tone;
  std::string elements;
  std::string lines;
};

class WriteElements : public ::testing::TestWithParam<Elements> {};

TEST_P(WriteElements, DotsDashesAndPauses) {
  std::string page;
  writeElements(
      page, GetParam().elements,
      computeDotLength(testing::doubleOf(GetParam().speed), testing::doubleOf(GetParam().tone)));
  EXPECT_EQ(page, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Timings, WriteElements,
    ::testing::Values(Elements{15, 500, "SLP",
                               "TONE 500 10\r\nWAIT 10\r\n"
                               "TONE 500 30\r\nWAIT 10\r\n"
                               "WAIT 30\r\n"},
                      // A fractional tone keeps its point.
                      Elements{15, 440.5, "SP", "TONE 440.5 10\r\nWAIT 10\r\nWAIT 30\r\n"},
                      Elements{5, 45, "LP", "TONE 45 90\r\nWAIT 30\r\nWAIT 90\r\n"},
                      Elements{50, 4050, "PP", "WAIT 9\r\nWAIT 9\r\n"}, Elements{15, 500, "", ""}));

TEST(PageHeader, LineEndsAndEndOfFileInTheNameBecomeBlanks) {
  EXPECT_EQ(pageHeader("A\rB\nC\x1A"
                       "D"),
            ";PAGE.RA file created by DITDAHS " + std::string(kShortVersion) +
                " - Morse code pages for RemoteAccess\r\n"
                ";Morse code page for name: A B C D\r\n;\r\n");
}

class WritePageFileTest : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& speed = "15",
             const std::string& tone = "500") {
    testing::writePage(host, name, speed, tone);
  }
  std::string page() const { return host.files.at("/BBS/PAGE.RA").bytes; }

  MemoryHost host;
};

TEST_F(WritePageFileTest, KeysTheNameAndReportsDone) {
  write("O'BRIEN MARY-ANN", "20", "800");
  EXPECT_EQ(page(), testing::expectedPage("O'BRIEN MARY-ANN", "800", 7));
  EXPECT_EQ(host.output, " \xFE Creating PAGE.RA file: Done!\r\n");
}

TEST_F(WritePageFileTest, AnEmptyNameGivesTheCommentsOnly) {
  write("");
  EXPECT_EQ(page(), ";PAGE.RA file created by DITDAHS " + std::string(kShortVersion) +
                        " - Morse code pages for RemoteAccess\r\n"
                        ";Morse code page for name: \r\n;\r\n");
}

// The comment line stays one line of text; the bytes are keyed as any other
// character the code lacks.
TEST_F(WritePageFileTest, ANameWithLineEndsOrNulAddsNoCommands) {
  const std::string name("X\r\nTONE 9 9\x1A\0Z", 14);
  write(name);
  EXPECT_EQ(page(), testing::expectedPage("X  TONE 9 9  Z", "500", 10, name));
}

TEST_F(WritePageFileTest, ReplacesAnExistingPageWhole) {
  host.files["/BBS/page.ra"].bytes = std::string(100000, 'x');
  write("E");
  EXPECT_EQ(host.files.at("/BBS/page.ra").bytes, testing::expectedPage("E", "500", 10));
  EXPECT_EQ(host.files.size(), 1u);
}

// A write that fails halfway: the old page keeps its bytes, and the new
// contents go with their temporary file.
TEST_F(WritePageFileTest, AFailedWriteLeavesTheOldPageAlone) {
  host.files["/BBS/page.ra"].bytes = "the old page\r\n";
  host.failOn(FileOperation::write, 2);
  EXPECT_EQ(testing::failureOf([&] { write(std::string(30000, 'H')); }), "Injected fault");
  EXPECT_EQ(host.files.at("/BBS/page.ra").bytes, "the old page\r\n");
  EXPECT_EQ(host.files.size(), 1u);
}

// What a commit met once the new page had its name: the run fails with the
// cause, and the cause says that the page is in place and what is left.
TEST_F(WritePageFileTest, AFailureAfterThePageHasItsNameSaysItIsInPlace) {
  struct Case {
    Committed committed;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {{"Cannot write the folder /BBS: Input/output error", true, false},
       "Cannot write the folder /BBS: Input/output error (the new page /BBS/PAGE.RA is in place "
       "but may not survive a crash)"},
      {{"Cannot delete ~DD00001.OLD: Access denied", false, true},
       "Cannot delete ~DD00001.OLD: Access denied (the new page /BBS/PAGE.RA is in place; the "
       "old page stays beside it)"},
      {{"Cannot replace PAGE.RA: Disk error", false, false},
       "Cannot replace PAGE.RA: Disk error (the new page /BBS/PAGE.RA is in place)"},
  };
  for (const auto& [committed, cause] : cases) {
    MemoryHost fresh;
    fresh.files["/BBS/PAGE.RA"].bytes = "the old page\r\n";
    fresh.afterCommit = committed;
    EXPECT_EQ(testing::failureOf([&] { testing::writePage(fresh, "E"); }), cause);
    EXPECT_EQ(fresh.files.at("/BBS/PAGE.RA").bytes, testing::expectedPage("E", "500", 10));
    EXPECT_EQ(fresh.output, " \xFE Creating PAGE.RA file: ");
  }
}

// Names long and short, with every character of the table and some it lacks,
// in an order that keeps changing.
TEST_F(WritePageFileTest, ANameOfEveryCharacter) {
  const std::string characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'.,? -/a\x80";
  for (const std::size_t length : {1u, 700u, 5000u}) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i)
      name += characters[(i * i / 7 + i) % characters.size()];
    MemoryHost fresh;
    testing::writePage(fresh, name, "20", "800");
    const std::string& written = fresh.files.at("/BBS/PAGE.RA").bytes;
    const std::string expected = testing::expectedPage(name, "800", 7);
    const auto differ =
        std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
    EXPECT_EQ(differ.first - written.begin(), static_cast<std::ptrdiff_t>(expected.size()))
        << "a name of " << length << ": " << written.size() << " bytes, not " << expected.size();
  }
}

}  // namespace
}  // namespace ditdahs
