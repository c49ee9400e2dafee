// What a command line asks for: the usage and the version only when asked so,
// and on DOS only by DOS's own word.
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

}  // namespace
}  // namespace ditdahs
