// The ditdahs program as a sysop tries a command line by hand: what standard
// error tells, and the command line read in the terminal's character set.
#include <gtest/gtest.h>

#include <regex>

#include "support/binary.h"
#include "support/expected_page.h"

namespace ditdahs {
namespace {

using testing::BinaryOptions;
using testing::runBinary;
using testing::ScratchFolder;

class DitdahsTest : public ::testing::Test {
 protected:
  testing::BinaryRun run(std::vector<std::string> arguments, std::vector<std::string> environment,
                         bool errorsToOutput = false) {
    BinaryOptions options;
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    options.errorsToOutput = errorsToOutput;
    return runBinary(folder.path(), options);
  }

  ScratchFolder folder;
  ScratchFolder ra;
};

// Warnings come after the report's last line, each its own line, and change
// neither the report nor the page nor the status.
TEST_F(DitdahsTest, WarningsFollowTheReport) {
  const std::string inRa = "RA=" + ra.path().string();
  const auto plain = run({"/N=UNKNOWN", "/P=2000"}, {inRa});
  const std::string page = folder.read("PAGE.RA");
  const auto warned = run({"John", "Doe", "/P=9000"}, {inRa}, true);
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(folder.read("PAGE.RA"), page);
  EXPECT_EQ(plain.errors, "");
  // The stamps may differ by a second.
  const auto stampless = [](const std::string& text) {
    return std::regex_replace(text, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2} on"), "HH:MM:SS on");
  };
  EXPECT_EQ(stampless(warned.output),
            stampless(plain.output) +
                "ditdahs: No name after /N= on the command line: the page keys UNKNOWN\n"
                "ditdahs: The tone \"9000\" is not a number from 45 to 4050: the page is "
                "keyed at 2000 Hz\n");
}

// An RA that names no folder finds no VIP.CTL, and the sysop is told why.
TEST_F(DitdahsTest, AnRaThatIsNoFolderIsNamed) {
  ra.write("RA.TXT", "a file, not a folder\n");
  const std::string top = ra.path().string();
  const auto missing = run({"/N=John"}, {"RA=" + top + "/nowhere"});
  EXPECT_EQ(missing.status, 0);
  EXPECT_NE(missing.output.find("Checking VIP.CTL for JOHN: Not found."), std::string::npos);
  EXPECT_TRUE(missing.errors.starts_with("ditdahs: Cannot search for ")) << missing.errors;
  EXPECT_TRUE(missing.errors.ends_with(": no folder " + top + "/nowhere\n")) << missing.errors;
  const auto file = run({"/N=John"}, {"RA=" + top + "/ra.txt"});
  EXPECT_EQ(file.status, 0);
  EXPECT_TRUE(file.errors.ends_with(": " + top + "/RA.TXT is not a folder\n")) << file.errors;
  const auto there = run({"/N=John"}, {"RA=" + top});
  EXPECT_EQ(there.errors, "");
}

}  // namespace
}  // namespace ditdahs
