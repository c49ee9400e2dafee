// What a command line asks for: the usage and the version only when asked so,
// and DOS's one word on DOS.
#include "run/request.h"

#include <gtest/gtest.h>

namespace ditdahs {
namespace {

struct Asked {
  std::string_view tail;
  Request onDos;
  Request asArguments;
};

class Requests : public ::testing::TestWithParam<Asked> {};

TEST_P(Requests, AreTheWholeCommandLine) {
  EXPECT_EQ(requestOf(GetParam().tail, CommandLine::dos), GetParam().onDos);
  EXPECT_EQ(requestOf(GetParam().tail, CommandLine::arguments), GetParam().asArguments);
}

constexpr Request kPage = Request::page;
constexpr Request kUsage = Request::usage;
constexpr Request kVersion = Request::version;

INSTANTIATE_TEST_SUITE_P(
    Request, Requests,
    ::testing::Values(Asked{"/?", kUsage, kUsage},
                      Asked{"  /?  ", kUsage, kUsage},  // as DOS passes it
                      Asked{"-h", kPage, kUsage}, Asked{"--help", kPage, kUsage},
                      Asked{"--version", kPage, kVersion}, Asked{"", kPage, kPage},
                      Asked{"/? /N=X", kPage, kPage}, Asked{"/N=/?", kPage, kPage},
                      Asked{"/?\t", kPage, kPage}, Asked{"-H", kPage, kPage},
                      Asked{"--HELP", kPage, kPage}, Asked{"-h -h", kPage, kPage}));

TEST(Usage, SaysTheSameOnEveryBuildInItsOwnLineEnds) {
  const std::string hosted = usageText(CommandLine::arguments);
  std::string dos = usageText(CommandLine::dos);
  EXPECT_TRUE(hosted.starts_with("Usage: ditdahs [/N=name] [/S=speed] [/P=tone]\n"));
  EXPECT_TRUE(dos.starts_with("Usage: DITDAHS [/N=name] [/S=speed] [/P=tone]\r\n"));
  EXPECT_EQ(hosted.find('\r'), std::string::npos);
  std::size_t bare = 0;
  for (std::size_t i = 0; i < dos.size(); ++i)
    bare += dos[i] == '\n' && (i == 0 || dos[i - 1] != '\r');
  EXPECT_EQ(bare, 0U);
  std::erase(dos, '\r');
  const std::string options = "\nWrites PAGE.RA";
  const std::string exits = "255 a failure outside the report.\n";
  const auto shared = [&](const std::string& text) {
    const auto from = text.find(options);
    return text.substr(from, text.find(exits) + exits.size() - from);
  };
  EXPECT_EQ(shared(dos), shared(hosted));
  EXPECT_NE(hosted.find("--version"), std::string::npos);
  EXPECT_EQ(dos.find("--version"), std::string::npos);
}

}  // namespace
}  // namespace ditdahs
