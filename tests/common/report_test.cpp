#include "common/report.h"

#include <gtest/gtest.h>

#include "host/memory/memory_host.h"

namespace ditdahs {
namespace {

struct Fit {
  std::size_t before;  // bytes already on the line
  std::size_t length;  // of the text then written
  bool moves;          // to the next line
};

class FitRule : public ::testing::TestWithParam<Fit> {};

TEST_P(FitRule, ATextThatDoesNotFitStartsANewLine) {
  for (const bool terminal : {false, true}) {
    MemoryHost host;
    host.terminalOutput = terminal;
    Report report(host);
    report.reportText(std::string(GetParam().before, 'a'));
    host.output.clear();
    report.reportText(std::string(GetParam().length, 'b'));
    // On the terminal the b's then begin a line of their own.
    const bool moved = terminal
                           ? host.screen.size() > 1 && host.screen[0].find('b') == std::string::npos
                           : host.output.starts_with("\r\n");
    EXPECT_EQ(moved, GetParam().moves) << GetParam().before << " + " << GetParam().length
                                       << (terminal ? " on the terminal" : " redirected");
  }
}

INSTANTIATE_TEST_SUITE_P(Columns, FitRule,
                         ::testing::Values(Fit{0, 80, false}, Fit{0, 300, false}, Fit{1, 79, false},
                                           Fit{1, 80, true}, Fit{66, 14, false}, Fit{66, 15, true},
                                           Fit{79, 1, false}, Fit{79, 2, true}, Fit{80, 1, true},
                                           Fit{80, 0, false}));

TEST(Report, RedirectedOutputIsTheBytesWithCrLf) {
  MemoryHost host;
  Report report(host);
  report.clearScreen();
  report.reportLine("\xCC\xCD\x10X\t\x1B");
  report.bell();
  report.reportText("ab");
  EXPECT_EQ(host.output, "\xCC\xCD\x10X\t\x1B\r\n\aab");
  EXPECT_EQ(host.screenClears, 1);
}

TEST(Report, RedirectedColumnsCountFromTheLastLineEnd) {
  MemoryHost host;
  Report report(host);
  report.reportText(std::string(200, 'a'));  // a line start never moves
  EXPECT_EQ(report.column(), 201u);
  report.reportLine("b");
  EXPECT_EQ(host.output, std::string(200, 'a') + "\r\nb\r\n");
}

// A terminal that tells the program's own bell from a drawn 07h glyph.
struct RingingHost : MemoryHost {
  void bell() override { ++rings; }
  int rings = 0;
};

TEST(Report, TheTerminalDrawsEveryByteAsAGlyphTheBellToo) {
  RingingHost host;
  host.terminalOutput = true;
  Report report(host);
  report.reportLine(std::string(" \xFE \xCC\xCD\x10\x1B[31m\x01\x07\r\n\x7F\xFF\x00", 18));
  EXPECT_EQ(host.rings, 0);  // a caller's bell byte rings nothing
  report.bell();
  EXPECT_EQ(host.rings, 1);  // the program's own does
  EXPECT_EQ(host.screen,
            (std::vector<std::string>{
                std::string(" \xFE \xCC\xCD\x10\x1B[31m\x01\x07\r\n\x7F\xFF\x00", 18), ""}));
  EXPECT_EQ(host.output, "");
}

TEST(Report, TheTerminalWrapsAtEightyColumnsWithoutEmptyLines) {
  MemoryHost host;
  host.terminalOutput = true;
  Report report(host);
  report.reportLine(std::string(80, 'a'));
  report.reportText("b");
  report.reportText(std::string(79, 'c'));  // fits behind the b
  report.reportText("d");                   // does not: starts the next line
  EXPECT_EQ(host.screen,
            (std::vector<std::string>{std::string(80, 'a'), "b" + std::string(79, 'c'), "d"}));
}

TEST(Report, ALongTextWrapsOnTheTerminal) {
  MemoryHost host;
  host.terminalOutput = true;
  Report report(host);
  report.reportLine(std::string(170, 'a'));
  EXPECT_EQ(host.screen, (std::vector<std::string>{std::string(80, 'a'), std::string(80, 'a'),
                                                   std::string(10, 'a'), ""}));
}

TEST(Report, TabsMoveToTheNextEighthColumnAndTheBellGlyphTakesOne) {
  RingingHost host;
  host.terminalOutput = true;
  Report report(host);
  report.reportText("ab\tc\a\t");
  EXPECT_EQ(host.screen[0], "ab" + std::string(6, ' ') + "c\a" + std::string(6, ' '));
  EXPECT_EQ(report.column(), 17u);
  EXPECT_EQ(host.rings, 0);
}

}  // namespace
}  // namespace ditdahs
