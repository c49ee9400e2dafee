// The ditdahs program as a sysop tries a command line by hand: what standard
// error tells, and the command line read in the terminal's character set.
#include <gtest/gtest.h>

#include <clocale>

#include "host/posix/cp437.h"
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
  const auto stampless = [](std::string text) {
    for (auto at = text.find(" on "); at != std::string::npos; at = text.find(" on ", at + 1)) {
      if (at >= 8 && text[at - 3] == ':' && text[at - 6] == ':')
        text.replace(at - 8, 8, "HH:MM:SS");
    }
    return text;
  };
  EXPECT_EQ(stampless(warned.output),
            stampless(plain.output) +
                "ditdahs: No name after /N=: the page keys UNKNOWN\n"
                "ditdahs: The tone \"9000\" is not a number from 45 to 4050: the page is "
                "keyed at 2000\n");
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

// The locale of LC_CTYPE for the length of a test.
class CharacterSet {
 public:
  explicit CharacterSet(const char* locale)
      : saved_(std::setlocale(LC_CTYPE, nullptr)), set_(std::setlocale(LC_CTYPE, locale)) {}
  ~CharacterSet() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  CharacterSet(const CharacterSet&) = delete;
  CharacterSet& operator=(const CharacterSet&) = delete;
  bool set() const { return set_ != nullptr; }

 private:
  std::string saved_;
  const char* set_;
};

TEST(CommandLine, IsReadInTheLocalesCharacterSetAsCodePage437) {
  const CharacterSet utf8("C.UTF-8");
  if (!utf8.set()) DITDAHS_LACKING("the locale C.UTF-8");
  EXPECT_EQ(cp437FromLocale("/N=Jürgen Müller"), "/N=J\x81rgen M\x81ller");
  EXPECT_EQ(cp437FromLocale("/N=Ça, 5°, ½ ß"),
            "/N=\x80"
            "a, 5\xF8, \xAB \xE1");
  // Every glyph of the upper half comes back to its byte through the one table.
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_EQ(cp437FromLocale(cp437Glyph(static_cast<unsigned char>(byte))),
              std::string(1, static_cast<char>(byte)))
        << byte;
  }
  // What code page 437 lacks, and what it draws only at a control byte.
  EXPECT_EQ(cp437FromLocale("€ Ł ☺ ♥ →"), "? ? ? ? ?");
  // A name in code page 437 already, and text cut short, pass as they are.
  for (const std::string bytes : {"J\x81RGEN", "J\xC3", "\xFF\xFE", "JOHN DOE"}) {
    EXPECT_EQ(cp437FromLocale(bytes), bytes);
  }
}

TEST(CommandLine, PassesAsItIsInAnAsciiLocale) {
  const CharacterSet ascii("C");
  ASSERT_TRUE(ascii.set());
  EXPECT_EQ(cp437FromLocale("/N=Jürgen"), "/N=Jürgen");
}

// The program takes the locale from the environment, as a terminal's shell
// passes it; a service or a board's batch runs in the C locale.
TEST_F(DitdahsTest, AnAccentedNameIsKeyedAsOnDos) {
  const std::string inRa = "RA=" + ra.path().string();
  const auto utf8 = run({"/N=Jürgen", "Müller"}, {inRa, "LANG=C.UTF-8"});
  EXPECT_EQ(utf8.status, 0);
  EXPECT_NE(utf8.output.find("Reading Username: J\x81RGEN M\x81LLER\r\n"), std::string::npos)
      << utf8.output;
  EXPECT_EQ(folder.read("PAGE.RA"), testing::expectedPage("J\x81RGEN M\x81LLER", "500", 10));
  const auto plain = run({"/N=Jürgen"}, {inRa});
  EXPECT_NE(plain.output.find("Reading Username: J\xC3\xBCRGEN\r\n"), std::string::npos)
      << plain.output;
  const auto board = run({"/N=J\x81rgen"}, {inRa, "LC_ALL=C.UTF-8"});
  EXPECT_NE(board.output.find("Reading Username: J\x81RGEN\r\n"), std::string::npos)
      << board.output;
}

}  // namespace
}  // namespace ditdahs
