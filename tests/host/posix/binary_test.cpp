// The built program as a sysop runs it: a real folder, a real file system.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/binary.h"
#include "support/expected_page.h"

namespace ditdahs {
namespace {

using testing::BinaryOptions;
using testing::expectedPage;
using testing::runBinary;
using testing::ScratchFolder;

class BinaryTest : public ::testing::Test {
 protected:
  testing::BinaryRun run(std::vector<std::string> arguments) {
    BinaryOptions options;
    options.arguments = std::move(arguments);
    options.environment = {"RA=" + ra.path().string()};
    options.fileSizeLimit = fileSizeLimit;
    return runBinary(folder.path(), options);
  }

  ScratchFolder folder;
  ScratchFolder ra;
  std::optional<rlim_t> fileSizeLimit;
};

TEST_F(BinaryTest, RedirectedOutputIsTheReportBytesWithCrLf) {
  const auto result = run({"/N=John", "Doe"});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(
      result.output.starts_with("\xCC\xCD\x10"
                                "DITDAHS"))
      << result.output;
  EXPECT_NE(result.output.find("\r\n\xC8\xCD\x10"
                               "A RemoteAccess Utility."),
            std::string::npos);
  EXPECT_NE(result.output.find(" \xFE Creating PAGE.RA file: Done!\r\n \xFE DITDAHS Finished at "),
            std::string::npos);
  EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 10);
  EXPECT_EQ(result.output.find("\r\n"), result.output.find('\n') - 1);
  EXPECT_EQ(result.output.find('\x1B'), std::string::npos);  // no screen clear in the stream
  EXPECT_TRUE(result.output.ends_with("\r\n"));
  EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("JOHN DOE", "500", 10));
  EXPECT_EQ(result.errors, "");  // nothing to explain
}

struct Page {
  std::vector<std::string> arguments;
  std::string name;
  std::string tone;
  int dot;
};

class BinaryPages : public BinaryTest, public ::testing::WithParamInterface<Page> {};

TEST_P(BinaryPages, AreKeyedAtTheirSpeedAndTone) {
  EXPECT_EQ(run(GetParam().arguments).status, 0);
  EXPECT_EQ(folder.read("PAGE.RA"), expectedPage(GetParam().name, GetParam().tone, GetParam().dot));
}

INSTANTIATE_TEST_SUITE_P(
    Names, BinaryPages,
    ::testing::Values(Page{{"/N=SOS"}, "SOS", "500", 10},
                      Page{{"/n=o'brien", "/s=20", "/p=800"}, "O'BRIEN", "800", 7},
                      Page{{"-N=mary-ann", "/S=5", "/P=4050"}, "MARY-ANN", "4050", 30},
                      Page{{"/N=A.B,", "C?", "/S=50", "/P=30"}, "A.B, C?", "2000", 3},
                      Page{{"/N=1", "2", "3", "/S=12.5", "/P=440.5"}, "1 2 3", "440.5", 12}));

TEST_F(BinaryTest, ReplacesAPageInAnyLetterCaseAndKeepsItsPermissions) {
  folder.write("page.ra", std::string(50000, 'x'));
  ::chmod((folder / "page.ra").c_str(), 0640);
  EXPECT_EQ(run({"/N=E"}).status, 0);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"page.ra"});
  EXPECT_EQ(folder.read("page.ra"), expectedPage("E", "500", 10));
  struct stat info {};
  ::stat((folder / "page.ra").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(BinaryTest, ALinkedPageIsReplacedWhereItPoints) {
  ra.write("PAGE.RA", "old");
  std::filesystem::create_symlink(ra / "PAGE.RA", folder / "PAGE.RA");
  EXPECT_EQ(run({"/N=E"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "PAGE.RA"));
  EXPECT_EQ(ra.read("PAGE.RA"), expectedPage("E", "500", 10));
}

TEST_F(BinaryTest, ADirectoryNamedPageRaFails) {
  std::filesystem::create_directory(folder / "PAGE.RA");
  const auto result = run({"/N=E"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find(" \xFE Creating PAGE.RA file: \a \xFE UNKNOWN ERROR!\r\n"
                               " \xFE DITDAHS shutting down abnormally at "),
            std::string::npos);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"PAGE.RA"});
  // The report names no cause; standard error does, after it.
  EXPECT_EQ(result.errors,
            "ditdahs: Not an ordinary file: " + (folder / "PAGE.RA").string() + "\n");
}

TEST_F(BinaryTest, AReadOnlyPageFailsAndKeepsItsContents) {
  folder.write("PAGE.RA", "the old page\r\n");
  ::chmod((folder / "PAGE.RA").c_str(), 0444);  // read-only even for root
  EXPECT_EQ(run({"/N=E"}).status, 1);
  EXPECT_EQ(folder.read("PAGE.RA"), "the old page\r\n");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"PAGE.RA"});
}

TEST_F(BinaryTest, ADiskThatFillsKeepsTheOldPageAndLeavesNoTemporaryFile) {
  folder.write("PAGE.RA", "the old page\r\n");
  fileSizeLimit = 16384;  // room for the report, not for the page
  const auto result = run({"/N=" + std::string(2000, 'H')});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("UNKNOWN ERROR!"), std::string::npos);
  EXPECT_EQ(folder.read("PAGE.RA"), "the old page\r\n");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"PAGE.RA"});
}

TEST_F(BinaryTest, AReportThatCannotBeWrittenDoesNotStopThePage) {
  for (const bool pipe : {false, true}) {
    std::filesystem::remove(folder / "PAGE.RA");
    BinaryOptions options;
    options.arguments = {"/N=E"};
    options.outputPath = pipe ? "" : "/dev/full";
    options.outputToClosedPipe = pipe;
    EXPECT_EQ(runBinary(folder.path(), options).status, 0) << (pipe ? "closed pipe" : "full");
    EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("E", "500", 10));
  }
}

TEST_F(BinaryTest, AHugeCommandLineEndsNormally) {
  std::vector<std::string> arguments;
  for (int i = 0; i < 2000; ++i) arguments.push_back(std::string(30, '-') + "N=-S=-P=\x1B\t\r\n");
  const auto result = run(arguments);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Done!"), std::string::npos);
}

}  // namespace
}  // namespace ditdahs
