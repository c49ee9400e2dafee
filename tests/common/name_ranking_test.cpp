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

TEST_P(NameRanking, TakesAnOrdinaryFileThenTheExactSpellingThenTheLowest) {
  const auto& c = GetParam();
  const auto first = firstRanked("PAGE.RA", c.candidates, c.ordinaryFirst);
  EXPECT_EQ(first ? std::string(c.candidates[*first].name) : "", c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, NameRanking,
    ::testing::Values(
        Ranking{"NoneMatch", {{"PAGE.RAX", true}, {"PAGERA", true}}, true, ""},
        Ranking{"OnlyOneMatches", {{"other", true}, {"page.ra", false}}, true, "page.ra"},
        Ranking{"AFileBeforeTheExactSpelling",
                {{"PAGE.RA", false}, {"page.ra", true}},
                true,
                "page.ra"},
        Ranking{"OnTheWayTheExactSpellingBeforeAFile",
                {{"page.ra", true}, {"PAGE.RA", false}},
                false,
                "PAGE.RA"},
        Ranking{"TheExactSpellingAmongFiles",
                {{"page.ra", true}, {"PAGE.RA", true}, {"Page.Ra", true}},
                true,
                "PAGE.RA"},
        Ranking{"TheLowestAmongOtherSpellings",
                {{"page.ra", true}, {"Page.Ra", true}, {"PAGE.Ra", false}},
                true,
                "Page.Ra"},
        Ranking{
            "TheLowestWhenNoneIsAFile", {{"page.ra", false}, {"Page.ra", false}}, true, "Page.ra"}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace ditdahs
