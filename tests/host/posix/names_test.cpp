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
  options.user = testing::RunAs{65534, 65534, {}};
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

}  // namespace
}  // namespace ditdahs
