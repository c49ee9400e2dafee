// The built program as a sysop runs it: a real folder, a real file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>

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
            "ditdahs: Not an ordinary file: " + (folder / "PAGE.RA").string() + " (a directory)\n");
}

// The report is written at once, but never after what standard error says.
TEST_F(BinaryTest, TheCauseOfAFailureComesAfterTheReport) {
  std::filesystem::create_directory(folder / "PAGE.RA");
  BinaryOptions options;
  options.arguments = {"/N=E"};
  options.errorsToOutput = true;
  const auto result = runBinary(folder.path(), options);
  EXPECT_EQ(result.status, 1);
  const auto end = result.output.find(" \xFE DITDAHS shutting down abnormally at ");
  ASSERT_NE(end, std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("ditdahs: "), result.output.find("\r\n", end) + 2) << result.output;
  EXPECT_TRUE(result.output.ends_with(" (a directory)\n")) << result.output;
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

// A folder deeper than PATH_MAX: names of 200 bytes, 25 deep, made and
// removed one name at a time, as no path to them can be.
class DeepFolder {
 public:
  DeepFolder() : names_(25, std::string(200, 'd')) {
    int at = ::open(top_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const auto& name : names_) {
      ::mkdirat(at, name.c_str(), 0755);
      const int next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      ::close(at);
      at = next;
    }
    ::close(at);
  }
  ~DeepFolder() {
    const int top = ::open(top_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    removeInside(top);
    ::close(top);
  }

  std::filesystem::path path() const {
    std::filesystem::path path = top_.path();
    for (const auto& name : names_) path /= name;
    return path;
  }

  std::string read(const std::string& name) const {
    const int fd = open(name, O_RDONLY);
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd >= 0) ::close(fd);
    return bytes;
  }

  void write(const std::string& name, std::string_view bytes) const {
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }

 private:
  // The file of that name in the deepest folder, reached one name at a time.
  int open(const std::string& name, int flags) const {
    int at = ::open(top_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const auto& each : names_) {
      const int next = ::openat(at, each.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      ::close(at);
      at = next;
    }
    const int fd = ::openat(at, name.c_str(), flags | O_CLOEXEC, 0644);
    ::close(at);
    return fd;
  }

  static void removeInside(int folder) {
    DIR* dir = ::fdopendir(::dup(folder));
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (inner >= 0) {
        removeInside(inner);
        ::close(inner);
        ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
      } else {
        ::unlinkat(folder, name.c_str(), 0);
      }
    }
    ::closedir(dir);
  }

  ScratchFolder top_;
  std::vector<std::string> names_;
};

TEST(DeepFolders, ANodeFolderDeeperThanPathMaxGetsItsPage) {
  const DeepFolder node;
  ASSERT_GT(node.path().string().size(), std::size_t{PATH_MAX});
  BinaryOptions options;
  options.arguments = {"/N=John", "Doe"};
  auto result = runBinary(node.path(), options);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(node.read("PAGE.RA"), expectedPage("JOHN DOE", "500", 10));
  // And again over the old page, with the folder's own VIP.CTL.
  node.write("vip.ctl", "JOHN DOE\r\n");
  result = runBinary(node.path(), options);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_NE(result.output.find("JOHN DOE: Found!"), std::string::npos);
  EXPECT_EQ(node.read("PAGE.RA"), expectedPage(" VIP JOHN DOE", "500", 10));
}

struct OpenFileLink {
  const char* title;
  bool toPipe;  // standard output a pipe, else a file
  std::string cause;
};

void PrintTo(const OpenFileLink& link, std::ostream* out) { *out << link.title; }

class PageLinkedToStandardOutput : public BinaryTest,
                                   public ::testing::WithParamInterface<OpenFileLink> {};

// /proc/self/fd/1 stands for the file that is open there, not for a path:
// the cause names the link and what it leads to.
TEST_P(PageLinkedToStandardOutput, FailsNamingTheLinkAndWhy) {
  std::filesystem::create_symlink("/proc/self/fd/1", folder / "PAGE.RA");
  BinaryOptions options;
  options.arguments = {"/N=E"};
  options.outputToClosedPipe = GetParam().toPipe;
  if (!GetParam().toPipe) options.outputPath = (ra / "report").string();
  const auto result = runBinary(folder.path(), options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors, "ditdahs: " + GetParam().cause + "\n");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"PAGE.RA"});
  EXPECT_EQ(ra.names(),
            GetParam().toPipe ? std::vector<std::string>{} : std::vector<std::string>{"report"});
}

INSTANTIATE_TEST_SUITE_P(
    Links, PageLinkedToStandardOutput,
    ::testing::Values(OpenFileLink{"Pipe", true, "Not an ordinary file: /proc/self/fd/1 (a pipe)"},
                      OpenFileLink{"File", false,
                                   "Not replacing /proc/self/fd/1: a link to an open file, not "
                                   "to a name in a folder"}),
    [](const auto& test) { return std::string(test.param.title); });

TEST_F(BinaryTest, AHardLinkedPageGetsANewFileAndTheOtherNameKeepsTheOldPage) {
  folder.write("PAGE.RA", "the old page\r\n");
  std::filesystem::create_hard_link(folder / "PAGE.RA", ra / "KEPT.RA");
  EXPECT_EQ(run({"/N=E"}).status, 0);
  EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("E", "500", 10));
  EXPECT_EQ(ra.read("KEPT.RA"), "the old page\r\n");
}

TEST_F(BinaryTest, APageTheGroupMayWriteInAFolderItMayNotFails) {
  if (::geteuid() != 0) DITDAHS_LACKING("needs root, to run as another user");
  constexpr gid_t kUsers = 100;
  folder.write("PAGE.RA", "the old page\r\n");
  ASSERT_EQ(::chown((folder / "PAGE.RA").c_str(), 0, kUsers), 0);
  ::chmod((folder / "PAGE.RA").c_str(), 0664);
  ::chmod(folder.path().c_str(), 0755);  // no new file can be made here
  BinaryOptions options;
  options.arguments = {"/N=E"};
  options.user = testing::RunAs{testing::kNobody, testing::kNogroup, {kUsers}};
  const auto result = runBinary(folder.path(), options);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.errors.find("Permission denied"), std::string::npos) << result.errors;
  EXPECT_EQ(folder.read("PAGE.RA"), "the old page\r\n");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"PAGE.RA"});
}

}  // namespace
}  // namespace ditdahs
