#include "common/name_ranking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ditdahs {
namespace {

struct Ranking {
  const char* title;
  std::vector<NameCandidate> candidates;
  bool ordinaryFirst;
  std::string chosen;  // "" for none
};

void PrintTo(const Ranking& ranking, std::ostream* out) { *out << ranking.title; }

class NameRanking : public ::testing::TestWithParam<Ranking> {};

TEST_P(NameRanking, TakesAnOrdinaryFileThenTheLowest) {
  const auto& c = GetParam();
  const auto first = firstRanked("PAGE.RA", c.candidates, c.ordinaryFirst);
  EXPECT_EQ(first ? std::string(c.candidates[*first].name) : "", c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, NameRanking,
    ::testing::Values(
        Ranking{"NoneMatch", {{"PAGE.RAX", true}, {"PAGERA", true}}, true, ""},
        Ranking{"OnlyOneMatches", {{"other", true}, {"page.ra", false}}, true, "page.ra"},
        Ranking{
            "AFileBeforeALowerSpelling", {{"PAGE.RA", false}, {"page.ra", true}}, true, "page.ra"},
        Ranking{"OnTheWayTheLowestBeforeAFile",
                {{"page.ra", true}, {"PAGE.RA", false}},
                false,
                "PAGE.RA"},
        Ranking{"TheLowestAmongOtherSpellings",
                {{"page.ra", true}, {"Page.Ra", true}, {"PAGE.Ra", false}},
                true,
                "Page.Ra"},
        Ranking{
            "TheLowestWhenNoneIsAFile", {{"page.ra", false}, {"Page.ra", false}}, true, "Page.ra"}),
    [](const auto& test) { return std::string(test.param.title); });

// Of every spelling of an upper-case name, in any order, the name as it is
// written comes first: it is the lowest in byte order.
TEST(NameRanking, AnUpperCaseNameIsTheLowestOfItsSpellings) {
  for (const std::string wanted : {"PAGE.RA", "VIP.CTL"}) {
    std::vector<std::string> spellings;
    const std::size_t letters = wanted.size() - 1;  // all but the point
    for (unsigned lower = 0; lower < (1u << letters); ++lower) {
      std::string spelling = wanted;
      for (std::size_t i = 0, letter = 0; i < spelling.size(); ++i) {
        if (spelling[i] == '.') continue;
        if (lower & (1u << letter++)) spelling[i] = static_cast<char>(spelling[i] - 'A' + 'a');
      }
      spellings.push_back(spelling);
    }
    for (std::size_t shift = 0; shift < spellings.size(); shift += 7) {
      std::vector<NameCandidate> candidates;
      for (std::size_t i = 0; i < spellings.size(); ++i) {
        candidates.push_back({spellings[(i + shift) % spellings.size()], false});
      }
      const auto first = firstRanked(wanted, candidates, true);
      ASSERT_TRUE(first);
      EXPECT_EQ(candidates[*first].name, wanted) << shift;
    }
  }
}

}  // namespace
}  // namespace ditdahs
