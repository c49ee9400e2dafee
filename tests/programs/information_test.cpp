// The usage and the version: what ditdahs says of itself, and only when asked so.
#include <gtest/gtest.h>

#include "common/version.h"
#include "settings/settings.h"
#include "support/binary.h"
#include "support/expected_page.h"

namespace ditdahs {
namespace {

using testing::BinaryOptions;
using testing::runBinary;
using testing::ScratchFolder;

testing::BinaryRun run(const ScratchFolder& folder, std::vector<std::string> arguments,
                       const std::string& program = DITDAHS_BINARY) {
  BinaryOptions options;
  options.program = program;
  options.arguments = std::move(arguments);
  return runBinary(folder.path(), options);
}

TEST(Information, HelpAndVersionPrintAndWriteNoPage) {
  const ScratchFolder folder;
  const auto help = run(folder, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: ditdahs [/N=name] [/S=speed] [/P=tone]\n"));
  for (const char* text :
       {"RA ", "PAGE.RA", "Exit status", "See ditdahs(1).", "/?, -h, --help", "--version "}) {
    EXPECT_NE(help.output.find(text), std::string::npos) << text;
  }
  // The other words that ask for it.
  for (const char* word : {"/?", "-h"}) EXPECT_EQ(run(folder, {word}).output, help.output) << word;
  // Each number option with the range, the default and the value out of range
  // that the settings stage takes, between its own line and the next option's.
  const auto lines = [&](const std::string& from, const std::string& to) {
    const auto start = help.output.find(from);
    EXPECT_NE(start, std::string::npos) << from;
    return help.output.substr(start, help.output.find(to, start) - start);
  };
  const auto range = [](const NumberRange& numbers) {
    return std::to_string(numbers.lowest) + " to " + std::to_string(numbers.highest) +
           " ";  // the text goes on with blanks
  };
  const std::string speed = lines("/S= or -S=", "/P=");
  EXPECT_NE(speed.find(range(kSpeedRange)), std::string::npos) << speed;
  EXPECT_NE(speed.find("(default " + std::string(kSpeedRange.missing) + ",\n"), std::string::npos);
  ASSERT_EQ(kSpeedRange.outOfRange, kSpeedRange.missing);
  EXPECT_NE(speed.find("also when one is given out of range)"), std::string::npos) << speed;
  const std::string tone = lines("/P= or -P=", "\n\n");
  EXPECT_NE(tone.find(range(kToneRange)), std::string::npos) << tone;
  EXPECT_NE(tone.find("(default " + std::string(kToneRange.missing) + ",\n"), std::string::npos);
  EXPECT_NE(tone.find(std::string(kToneRange.outOfRange) + " when one is given out of range)"),
            std::string::npos)
      << tone;
  EXPECT_NE(help.output.find("/P=LOUD is " + std::string(kToneRange.outOfRange) + "."),
            std::string::npos);
  const auto version = run(folder, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.output.starts_with(std::string("ditdahs ") + kVersion + "\n"))
      << version.output;
  EXPECT_NE(version.output.find("MIT License"), std::string::npos);
  const auto preview = run(folder, {"--version"}, DITDAHS_PREVIEW_BINARY);
  EXPECT_EQ(preview.status, 0);
  EXPECT_TRUE(preview.output.starts_with(std::string("ditdahs-preview ") + kVersion + "\n"))
      << preview.output;
  for (const char* word : {"--help", "-h", "/?"}) {
    const auto previewHelp = run(folder, {word}, DITDAHS_PREVIEW_BINARY);
    EXPECT_EQ(previewHelp.status, 0);
    EXPECT_TRUE(previewHelp.output.starts_with("Usage: ditdahs-preview PAGE.RA [OUTPUT.wav]\n"))
        << word;
  }
  EXPECT_TRUE(folder.names().empty());
}

struct Tail {
  std::vector<std::string> arguments;
  std::string name;
};

class OrdinaryTails : public ::testing::TestWithParam<Tail> {};

TEST_P(OrdinaryTails, WriteAPage) {
  const ScratchFolder folder;
  const auto result = run(folder, GetParam().arguments);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(folder.read("PAGE.RA"), testing::expectedPage(GetParam().name, "500", 10));
}

INSTANTIATE_TEST_SUITE_P(Information, OrdinaryTails,
                         ::testing::Values(Tail{{"--HELP"}, "UNKNOWN"},
                                           Tail{{"--help", "x"}, "UNKNOWN"},
                                           Tail{{"/?", "/N=X"}, "X"}, Tail{{"-h", "/N=X"}, "X"},
                                           Tail{{"/N=--help"}, "--HELP"},
                                           Tail{{"/N=--version"}, "--VERSION"}));

}  // namespace
}  // namespace ditdahs
