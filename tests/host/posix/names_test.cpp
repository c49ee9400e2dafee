// The VIP list on a real file system.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "support/binary.h"
#include "support/expected_page.h"

namespace ditdahs {
namespace {

using testing::BinaryOptions;
using testing::runBinary;
using testing::ScratchFolder;

class VipBinaryTest : public ::testing::Test {
 protected:
  VipBinaryTest() { std::filesystem::create_directories(ra()); }

  // A lower-case folder that the program only knows in upper case.
  std::filesystem::path ra() const { return root / "bbs" / "ra"; }

  testing::BinaryRun run(const std::string& raValue) {
    BinaryOptions options;
    options.arguments = {"/N=John", "Doe"};
    options.environment = {"RA=" + raValue};
    return runBinary(folder.path(), options);
  }

  ScratchFolder root;
  ScratchFolder folder;
};

TEST_F(VipBinaryTest, FindsALowerCaseListInALowerCaseFolder) {
  std::ofstream(ra() / "vip.ctl", std::ios::binary) << "mary smith\njohn doe\n";
  const auto result = run(ra().string());
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Checking VIP.CTL for JOHN DOE: Found!  Added VIP Morse Code.\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(folder.read("PAGE.RA"), testing::expectedPage(" VIP JOHN DOE", "500", 10));
}

TEST_F(VipBinaryTest, NamesAreTakenAsWrittenOrAsTheSystemGaveThem) {
  // The current folder holds a backslash in its name.
  const auto node = root / "back\\slash";
  std::filesystem::create_directories(node);
  std::ofstream(node / "VIP.CTL", std::ios::binary) << "JOHN DOE\r\n";
  BinaryOptions options;
  options.arguments = {"/N=John", "Doe"};
  auto result = runBinary(node, options);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Found!  Added VIP Morse Code."), std::string::npos)
      << result.output;

  // RA as written, though a folder of another letter case is there too.
  std::filesystem::create_directories(root / "bbs" / "RA");
  std::ofstream(ra() / "VIP.CTL", std::ios::binary) << "ALICE\r\n";
  std::ofstream(root / "bbs" / "RA" / "VIP.CTL", std::ios::binary) << "JOHN DOE\r\n";
  result = run(ra().string());
  EXPECT_NE(result.output.find("Checking VIP.CTL for JOHN DOE: Not found."), std::string::npos)
      << result.output;
  std::string shown = ra().string() + "/";
  for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NE(result.output.find("Reading RA Environment: " + shown), std::string::npos);
}

TEST_F(VipBinaryTest, OnlyAnOrdinaryFileCounts) {
  std::filesystem::create_directory(ra() / "VIP.CTL");
  std::filesystem::create_directories(root / "fifo");
  ::mkfifo((root / "fifo" / "VIP.CTL").c_str(), 0644);
  std::filesystem::create_directories(root / "dangling");
  std::filesystem::create_symlink(root / "nowhere", root / "dangling" / "VIP.CTL");
  for (const auto& where : {ra(), root / "fifo", root / "dangling", root / "absent"}) {
    const auto result = run(where.string());
    EXPECT_EQ(result.status, 0) << where;
    EXPECT_NE(result.output.find("Checking VIP.CTL for JOHN DOE: Not found.\r\n"),
              std::string::npos)
        << where;
  }
}

TEST_F(VipBinaryTest, ADriveLetterIsAFailureAndKeepsTheOldPage) {
  folder.write("PAGE.RA", "the old page\r\n");
  const auto result = run("C:\\RA");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("Checking VIP.CTL for JOHN DOE: \a \xFE UNKNOWN ERROR!\r\n"),
            std::string::npos);
  EXPECT_EQ(folder.read("PAGE.RA"), "the old page\r\n");
}

TEST_F(VipBinaryTest, AListThatCannotBeLookedAtIsNotFoundAndTheSysopIsToldWhy) {
  std::filesystem::create_symlink("VIP.CTL", ra() / "VIP.CTL");  // a loop
  auto result = run(ra().string());
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Checking VIP.CTL for JOHN DOE: Not found.\r\n"), std::string::npos);
  EXPECT_EQ(result.errors, "ditdahs: Cannot reach " + (ra() / "VIP.CTL").string() +
                               ": Too many levels of symbolic links\n");

  if (::geteuid() != 0) return;
  // A folder this user may not enter.
  std::filesystem::remove(ra() / "VIP.CTL");
  std::ofstream(ra() / "VIP.CTL") << "JOHN DOE\r\n";
  ::chmod(root.path().c_str(), 0755);
  ::chmod(ra().c_str(), 0700);
  ::chmod(folder.path().c_str(), 0777);
  std::filesystem::remove(folder / "PAGE.RA");
  BinaryOptions options;
  options.arguments = {"/N=John", "Doe"};
  options.environment = {"RA=" + ra().string()};
  options.user = testing::RunAs{testing::kNobody, testing::kNogroup, {}};
  result = runBinary(folder.path(), options);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Checking VIP.CTL for JOHN DOE: Not found.\r\n"), std::string::npos);
  EXPECT_EQ(result.errors,
            "ditdahs: Cannot search for " + (ra() / "VIP.CTL").string() + ": Permission denied\n");
}

TEST_F(VipBinaryTest, AnEntryOfAnyLengthTakesNoMoreMemoryThanTheName) {
  {
    std::ofstream list(ra() / "VIP.CTL", std::ios::binary);
    const std::string block(1 << 20, 'J');
    for (int i = 0; i < 150; ++i) list << block;  // 150 MB and no line end
  }
  const auto result = run(ra().string());
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Not found.\r\n"), std::string::npos);
  EXPECT_LT(result.peakMemoryKiB, 64 * 1024);
}

// What stands in a folder under a name that PAGE.RA or VIP.CTL matches.
enum class Kind { file, folder, fifo, link, othersLink };

struct Spellings {
  const char* title;
  // Spelled as PAGE.RA is; for VIP.CTL the same letters are in the same case.
  std::vector<std::pair<std::string, Kind>> entries;
  std::string chosen;  // the one taken, "" for none
};

void PrintTo(const Spellings& spellings, std::ostream* out) { *out << spellings.title; }

// name ("PAGE.RA", "VIP.CTL") with the letter case of each byte of pattern.
std::string spelled(const std::string& pattern, std::string name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool lower = std::islower(static_cast<unsigned char>(pattern[i])) != 0;
    name[i] = static_cast<char>(lower ? std::tolower(name[i]) : std::toupper(name[i]));
  }
  return name;
}

class LastName : public ::testing::TestWithParam<Spellings> {
 protected:
  // The entries spelled as name in folder, a link's file in elsewhere; the
  // file of the entry that should be taken holds chosen, every other one
  // other. False when this needs root and is not.
  bool make(const std::filesystem::path& folder, const std::string& name, const std::string& chosen,
            const std::string& other) {
    for (const auto& [pattern, kind] : GetParam().entries) {
      const std::string entry = spelled(pattern, name);
      const std::string bytes = pattern == GetParam().chosen ? chosen : other;
      switch (kind) {
        case Kind::file:
          std::ofstream(folder / entry, std::ios::binary) << bytes;
          break;
        case Kind::folder:
          std::filesystem::create_directory(folder / entry);
          break;
        case Kind::fifo:
          ::mkfifo((folder / entry).c_str(), 0644);
          break;
        case Kind::link:
        case Kind::othersLink:
          if (kind == Kind::othersLink && ::geteuid() != 0) return false;
          elsewhere.write(entry, bytes);
          std::filesystem::create_symlink(elsewhere / entry, folder / entry);
          if (kind == Kind::othersLink) {
            ::chmod(folder.c_str(), 01777);  // a shared folder, as /tmp
            if (::lchown((folder / entry).c_str(), testing::kNobody, testing::kNogroup) != 0)
              return false;
          }
          break;
      }
    }
    return true;
  }

  // The entry whose file holds bytes: the file itself, or the one it links to.
  std::string holding(const std::filesystem::path& folder, const std::string& bytes) const {
    for (const auto& [pattern, kind] : GetParam().entries) {
      const std::string entry = spelled(pattern, "PAGE.RA");
      if (kind == Kind::file && testing::readFile(folder / entry) == bytes) return pattern;
      if ((kind == Kind::link || kind == Kind::othersLink) && elsewhere.read(entry) == bytes) {
        return pattern;
      }
    }
    return "";
  }

  ScratchFolder elsewhere;
};

TEST_P(LastName, AnOrdinaryFileComesFirstThenTheExactSpellingThenTheLowest) {
  const std::string chosen = GetParam().chosen;
  const std::string page = testing::expectedPage("JOHN DOE", "500", 10);
  ScratchFolder node;
  if (!make(node.path(), "PAGE.RA", "the old page\r\n", "another file\r\n")) {
    DITDAHS_LACKING("needs root");
  }
  BinaryOptions options;
  options.arguments = {"/N=John", "Doe"};
  auto result = runBinary(node.path(), options);
  EXPECT_EQ(result.status, chosen.empty() ? 1 : 0) << result.errors;
  EXPECT_EQ(holding(node.path(), page), chosen) << "PAGE.RA";

  ScratchFolder ra;
  make(ra.path(), "VIP.CTL", "JOHN DOE\r\n", "MALLORY\r\n");
  options.environment = {"RA=" + ra.path().string()};
  result = runBinary(node.path(), options);
  EXPECT_NE(result.output.find(chosen.empty() ? "JOHN DOE: Not found." : "JOHN DOE: Found!"),
            std::string::npos)
      << "VIP.CTL " << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LastName,
    ::testing::Values(Spellings{"AFileBeforeADirectory",
                                {{"PAGE.RA", Kind::folder}, {"page.ra", Kind::file}},
                                "page.ra"},
                      Spellings{"AFileBeforeADirectoryInAnyCase",
                                {{"Page.Ra", Kind::folder}, {"page.ra", Kind::file}},
                                "page.ra"},
                      Spellings{"AFileBeforeAFifo",
                                {{"PAGE.RA", Kind::fifo}, {"page.ra", Kind::file}},
                                "page.ra"},
                      Spellings{"TheExactSpellingAmongFiles",
                                {{"page.ra", Kind::file}, {"PAGE.RA", Kind::file}},
                                "PAGE.RA"},
                      Spellings{"TheLowestAmongOtherSpellings",
                                {{"page.ra", Kind::file}, {"Page.Ra", Kind::file}},
                                "Page.Ra"},
                      Spellings{"ALinkToAFileIsAFile",
                                {{"PAGE.RA", Kind::link}, {"page.ra", Kind::file}},
                                "PAGE.RA"},
                      Spellings{"ALinkThatMayNotBeFollowedIsNot",
                                {{"PAGE.RA", Kind::othersLink}, {"page.ra", Kind::file}},
                                "page.ra"},
                      Spellings{"ADirectoryAloneIsNone", {{"Page.Ra", Kind::folder}}, ""}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace ditdahs
