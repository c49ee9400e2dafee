// PAGE.RA on a real file system: crashes, signals, links and shared folders.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "host/posix/posix_host.h"
#include "support/binary.h"
#include "support/expected_page.h"

namespace ditdahs {
namespace {

using testing::BinaryOptions;
using testing::expectedPage;
using testing::runBinary;
using testing::ScratchFolder;

const std::string kOldPage = "the old page\r\n";
constexpr uid_t kNobody = 65534;
constexpr gid_t kUsers = 100;

class ReplacementTest : public ::testing::Test {
 protected:
  testing::BinaryRun run(const std::string& name, BinaryOptions options = {}) {
    options.arguments = {"/N=" + name};
    options.environment.push_back("RA=" + ra.path().string());
    return runBinary(folder.path(), options);
  }

  ScratchFolder folder;
  ScratchFolder ra;
};

// The system calls that put the page in place, in the order made, each as
// its name and its arguments.
std::vector<std::pair<std::string, std::string>> placingCalls(const std::string& trace) {
  std::vector<std::pair<std::string, std::string>> calls;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    calls.emplace_back(line.substr(0, open), line.substr(open + 1, close - open - 1));
  }
  return calls;
}

// The descriptor a call's arguments begin with.
std::string firstArgument(const std::string& arguments) {
  return arguments.substr(0, arguments.find(','));
}

TEST_F(ReplacementTest, TheBytesReachTheDiskBeforeTheNameDoes) {
  const std::string strace = testing::programOnPath("strace");
  if (strace.empty() || ::geteuid() != 0) GTEST_SKIP() << "needs strace, as root";
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "over an old page" : "a first page");
    if (old) folder.write("PAGE.RA", kOldPage);
    const std::string log = (ra / "trace").string();
    BinaryOptions options;
    options.wrapper = {strace, "-qq",
                       "-o",   log,
                       "-e",   "trace=fallocate,fdatasync,fsync,linkat,rename,renameat,renameat2"};
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // no leak check under a tracer
    ASSERT_EQ(run("SOS", options).status, 0);
    EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("SOS", "500", 10));
    const auto calls = placingCalls(testing::readFile(log));
    ASSERT_EQ(calls.size(), old ? 5u : 4u) << ::testing::PrintToString(calls);
    // Room set aside without growing the file; its bytes flushed; named; the
    // folder flushed.
    const std::string file = firstArgument(calls[0].second);
    const std::string folderFd = calls.back().second;
    EXPECT_EQ(calls[0].first, "fallocate");
    EXPECT_TRUE(calls[0].second.starts_with(file + ", FALLOC_FL_KEEP_SIZE, 0, "))
        << calls[0].second;
    EXPECT_EQ(calls[1], std::make_pair(std::string("fdatasync"), file));
    EXPECT_EQ(calls[2].first, "linkat");
    if (old) {
      const std::string hidden = "\".PAGE.RA.";
      EXPECT_TRUE(calls[2].second.starts_with(file + ", \"\", " + folderFd + ", " + hidden))
          << calls[2].second;
      EXPECT_EQ(calls[3].first, "renameat");
      EXPECT_TRUE(calls[3].second.starts_with(folderFd + ", " + hidden)) << calls[3].second;
      EXPECT_TRUE(calls[3].second.ends_with(", " + folderFd + ", \"PAGE.RA\"")) << calls[3].second;
    } else {
      EXPECT_EQ(calls[2].second, file + ", \"\", " + folderFd + ", \"PAGE.RA\", AT_EMPTY_PATH");
    }
    EXPECT_EQ(calls.back().first, "fsync");
  }
}

struct Interruption {
  int signal;
  bool withUnnamedFiles;
};

class Interrupted : public ReplacementTest, public ::testing::WithParamInterface<Interruption> {};

TEST_P(Interrupted, ARunEndedBySignalLeavesOnlyAWholePage) {
  const auto [signal, unnamed] = GetParam();
  if (!unnamed && ::geteuid() != 0) GTEST_SKIP() << "hiding /proc needs root";
  folder.write("PAGE.RA", kOldPage);
  // A page of 100 MB, that takes a while to write.
  const std::string word(100000, 'H');
  BinaryOptions options;
  options.arguments = {"/N=" + word};
  std::string name = word;
  for (int i = 0; i < 9; ++i) {
    options.arguments.push_back(word);
    name += " " + word;
  }
  // Without /proc the unnamed file cannot be named, so a named one is used.
  if (!unnamed) {
    options.wrapper = {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                       "mount -t tmpfs none /proc && exec \"$0\" \"$@\""};
  }
  options.signalAfterMilliseconds = std::make_pair(signal, 40);
  const auto result = runBinary(folder.path(), options);
  EXPECT_EQ(result.signal, signal);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"PAGE.RA"});
  const std::string page = folder.read("PAGE.RA");
  EXPECT_TRUE(page == kOldPage || page == expectedPage(name, "500", 10))
      << page.size() << " bytes, status " << result.status << ", signal " << result.signal;
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(Interruption{SIGTERM, true}, Interruption{SIGHUP, true},
                                           Interruption{SIGKILL, true},
                                           Interruption{SIGTERM, false},
                                           Interruption{SIGHUP, false}));

TEST_F(ReplacementTest, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ::chmod(folder.path().c_str(), 01777);
  ra.write("target", "root's file\n");
  std::filesystem::create_symlink(ra / "target", folder / "PAGE.RA");
  ASSERT_EQ(::lchown((folder / "PAGE.RA").c_str(), kNobody, kNobody), 0);
  const auto result = run("E");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.errors.find("ditdahs: Not following " + (folder / "PAGE.RA").string() +
                               ": a link that another user made in a shared folder\n"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(ra.read("target"), "root's file\n");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "PAGE.RA"));
  EXPECT_EQ(ra.names(), std::vector<std::string>{"target"});

  // The folder's owner may make it, and so may the user running the program.
  ASSERT_EQ(::chown(folder.path().c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(run("E").status, 0);
  EXPECT_EQ(ra.read("target"), expectedPage("E", "500", 10));
  ASSERT_EQ(::chown(folder.path().c_str(), 0, 0), 0);
  ASSERT_EQ(::lchown((folder / "PAGE.RA").c_str(), 0, 0), 0);
  EXPECT_EQ(run("T").status, 0);
  EXPECT_EQ(ra.read("target"), expectedPage("T", "500", 10));
}

TEST_F(ReplacementTest, ADanglingLinkGetsThePageWhereItPoints) {
  std::filesystem::create_symlink(ra / "PAGE.RA", folder / "PAGE.RA");
  EXPECT_EQ(run("E").status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "PAGE.RA"));
  EXPECT_EQ(ra.read("PAGE.RA"), expectedPage("E", "500", 10));

  if (::geteuid() != 0) return;
  // In a shared folder the same rule as for any link holds.
  std::filesystem::remove(ra / "PAGE.RA");
  ::chmod(folder.path().c_str(), 01777);
  ASSERT_EQ(::lchown((folder / "PAGE.RA").c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(run("E").status, 1);
  EXPECT_FALSE(std::filesystem::exists(ra / "PAGE.RA"));
}

TEST_F(ReplacementTest, APageSharedByTheNodesOfAGroupStaysTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ASSERT_EQ(::chown(folder.path().c_str(), 0, kUsers), 0);
  ::chmod(folder.path().c_str(), 0775);
  folder.write("PAGE.RA", kOldPage);
  ASSERT_EQ(::chown((folder / "PAGE.RA").c_str(), 0, kUsers), 0);
  ::chmod((folder / "PAGE.RA").c_str(), 0664);
  ::chmod(ra.path().c_str(), 0755);

  for (const uid_t node : {kNobody, uid_t{4242}}) {
    BinaryOptions options;
    options.user = testing::RunAs{node, kNobody, {kUsers}};
    const auto result = run("E", options);
    ASSERT_EQ(result.status, 0) << "node " << node << ": " << result.errors;
    struct stat info {};
    ::stat((folder / "PAGE.RA").c_str(), &info);
    EXPECT_EQ(info.st_gid, kUsers) << "node " << node;
    EXPECT_EQ(info.st_mode & 07777, 0664u) << "node " << node;
  }
  EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("E", "500", 10));
}

TEST(StandardDescriptors, ClosedOnesAreOpenedOnDevNull) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(1);
    openMissingStandardDescriptors();
    char target[64] = {};
    const bool onNull = ::readlink("/proc/self/fd/1", target, sizeof target - 1) > 0 &&
                        std::string(target) == "/dev/null";
    const int next = ::open("/dev/zero", O_RDONLY);
    ::_exit(onNull && next > 2 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(ReplacementTest, ARunWithoutStandardDescriptorsWritesThePageAlone) {
  BinaryOptions options;
  options.closeStandardDescriptors = true;
  EXPECT_EQ(run("SOS", options).status, 0);
  EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("SOS", "500", 10));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"PAGE.RA"});
}

}  // namespace
}  // namespace ditdahs
