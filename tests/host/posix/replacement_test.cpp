// PAGE.RA on a real file system: crashes, signals, links and shared folders.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "host/posix/posix_host.h"
#include "host/posix/replacement_support.h"
#include "support/binary.h"
#include "support/expected_page.h"

namespace ditdahs {
namespace {

using testing::BinaryOptions;
using testing::expectedPage;
using testing::hiddenNamesIn;
using testing::kNobody;
using testing::kQuietSanitizers;
using testing::longPage;
using testing::runBinary;
using testing::ScratchFolder;
using testing::underStrace;

const std::string kOldPage = "the old page\r\n";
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

struct Placing {
  const char* title;
  bool old;          // over an old page
  std::string name;  // the page of a long one takes more than one write
  bool throughProc;  // no link from a descriptor alone: /proc/self/fd names the file
};

TEST_F(ReplacementTest, TheBytesReachTheDiskBeforeTheNameDoes) {
  const std::string strace = testing::programOnPath("strace");
  if (strace.empty() || ::geteuid() != 0) DITDAHS_LACKING("needs strace, as root");
  const std::vector<Placing> cases = {
      {"a first page", false, "SOS", false},
      {"a long page over an old one", true, std::string(900, 'H'), false},
      {"named through /proc/self/fd", true, "SOS", true}};
  // How strace shows a link refused, up to the last parenthesis.
  const std::string kRefused = "= -1 ENOENT (No such file or directory";
  for (const auto& [title, old, name, throughProc] : cases) {
    SCOPED_TRACE(title);
    if (old) folder.write("PAGE.RA", kOldPage);
    const std::string log = (ra / "trace").string();
    BinaryOptions options;
    options.wrapper = {
        strace, "-qq", "-o",
        log,    "-e",  "trace=flock,fallocate,fdatasync,fsync,linkat,rename,renameat,renameat2"};
    if (throughProc) options.wrapper.push_back(DITDAHS_NO_DESCRIPTOR_LINKS);
    options.environment = {kQuietSanitizers};
    ASSERT_EQ(run(name, options).status, 0);
    const std::string page = expectedPage(name, "500", 10);
    EXPECT_EQ(folder.read("PAGE.RA"), page);
    const bool severalWrites = page.size() > 64 * 1024;
    EXPECT_EQ(severalWrites, name.size() > 3) << page.size() << " bytes";
    auto calls = placingCalls(testing::readFile(log));
    ASSERT_GE(calls.size(), 5u) << ::testing::PrintToString(calls);
    // The new file locked as soon as it exists, with no lock on the folder
    // that anyone could make it wait for; whether it can be named from its
    // descriptor asked with a link that makes nothing; room set aside
    // without growing it where the page takes more than one write; its
    // bytes flushed; named; the folder flushed.
    const std::string folderFd = calls.back().second;
    const std::string file = firstArgument(calls[0].second);
    EXPECT_EQ(calls[0], std::make_pair(std::string("flock"), file + ", LOCK_EX|LOCK_NB"));
    EXPECT_EQ(calls[1].first, "linkat");
    EXPECT_TRUE(
        calls[1].second.starts_with(file + ", \"\", " + file + ", \"new\", AT_EMPTY_PATH)") &&
        calls[1].second.ends_with(throughProc ? kRefused : "= -1 ENOTDIR (Not a directory"))
        << calls[1].second;
    calls.erase(calls.begin(), calls.begin() + 2);
    if (severalWrites) {
      EXPECT_EQ(calls[0].first, "fallocate");
      EXPECT_EQ(calls[0].second, file + ", FALLOC_FL_KEEP_SIZE, 0, " + std::to_string(page.size()));
      calls.erase(calls.begin());
    }
    EXPECT_EQ(calls[0], std::make_pair(std::string("fdatasync"), file));
    calls.erase(calls.begin());
    std::string from = file + ", \"\", ";
    if (throughProc) {
      EXPECT_EQ(calls[0].first, "linkat");
      EXPECT_TRUE(calls[0].second.starts_with(from) && calls[0].second.ends_with(kRefused))
          << calls[0].second;
      calls.erase(calls.begin());
      from = "AT_FDCWD, \"/proc/self/fd/" + file + "\", ";
    }
    ASSERT_EQ(calls.size(), old ? 3u : 2u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0].first, "linkat");
    const std::string how = throughProc ? "AT_SYMLINK_FOLLOW" : "AT_EMPTY_PATH";
    if (old) {
      const std::string hidden = "\".PAGE.RA.";
      EXPECT_TRUE(calls[0].second.starts_with(from + folderFd + ", " + hidden)) << calls[0].second;
      EXPECT_TRUE(calls[0].second.ends_with(how)) << calls[0].second;
      EXPECT_EQ(calls[1].first, "renameat");
      EXPECT_TRUE(calls[1].second.starts_with(folderFd + ", " + hidden)) << calls[1].second;
      EXPECT_TRUE(calls[1].second.ends_with(", " + folderFd + ", \"PAGE.RA\"")) << calls[1].second;
    } else {
      EXPECT_EQ(calls[0].second, from + folderFd + ", \"PAGE.RA\", " + how);
    }
    EXPECT_EQ(calls.back().first, "fsync");
    std::filesystem::remove(folder / "PAGE.RA");
  }
}

TEST_F(ReplacementTest, AHiddenFileIsLockedAndEverySignalWaitsUntilTheFolderIsOnTheDisk) {
  const std::string log = (ra / "trace").string();
  const std::string strace = testing::programOnPath("strace");
  const auto hiding =
      testing::hidingDescriptors({strace, "-f", "-qq", "-o", log, "-e",
                                  "trace=execve,flock,openat,newfstatat,renameat,fsync,"
                                  "rt_sigprocmask"});
  if (hiding.empty() || strace.empty()) DITDAHS_LACKING("needs root, unshare and strace");
  folder.write("PAGE.RA", kOldPage);
  BinaryOptions options;
  options.wrapper = hiding;
  options.environment = {kQuietSanitizers};
  ASSERT_EQ(run("SOS", options).status, 0);
  EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("SOS", "500", 10));
  // The program's own calls, each line "PID call(...) = result", from the
  // signals held on, leaving out the files opened but not created and the
  // looks at anything but the hidden file.
  std::istringstream lines(testing::readFile(log));
  std::string line;
  std::string program;
  std::string own;
  while (std::getline(lines, line)) {
    const auto call = line.find_first_not_of(' ', line.find(' '));
    if (call == std::string::npos) continue;
    const std::string pid = line.substr(0, line.find(' '));
    const std::string_view rest = std::string_view(line).substr(call);
    if (rest.starts_with("execve(\"" DITDAHS_BINARY "\"")) program = pid;
    if (!program.empty() && pid == program) own += std::string(rest) + "\n";
  }
  const std::string hidden = "\".PAGE.RA.";
  std::vector<std::pair<std::string, std::string>> calls;
  for (auto& call : placingCalls(own)) {
    if (calls.empty() && call.first != "rt_sigprocmask") continue;
    if (call.first == "openat" && call.second.find("O_CREAT") == std::string::npos) continue;
    if (call.first == "newfstatat" && call.second.find(hidden) == std::string::npos) continue;
    calls.push_back(std::move(call));
  }
  ASSERT_EQ(calls.size(), 7u) << ::testing::PrintToString(calls);
  const std::string folderFd = firstArgument(calls[1].second);
  // Every signal that can be held, held from before the file exists until
  // the folder is flushed; the file locked as soon as it exists, then looked
  // at to see that no other run took it away before the lock, with no lock
  // on the folder that anyone could make it wait for.
  EXPECT_EQ(calls[0].first, "rt_sigprocmask");
  EXPECT_TRUE(calls[0].second.starts_with("SIG_BLOCK, ~[")) << calls[0].second;
  EXPECT_EQ(calls[1].first, "openat");
  EXPECT_TRUE(calls[1].second.starts_with(folderFd + ", " + hidden)) << calls[1].second;
  EXPECT_EQ(calls[2].first, "flock");
  EXPECT_TRUE(calls[2].second.ends_with(", LOCK_EX|LOCK_NB")) << calls[2].second;
  EXPECT_EQ(calls[3].first, "newfstatat");
  EXPECT_TRUE(calls[3].second.starts_with(folderFd + ", " + hidden)) << calls[3].second;
  EXPECT_EQ(calls[4].first, "renameat");
  EXPECT_TRUE(calls[4].second.ends_with(", " + folderFd + ", \"PAGE.RA\"")) << calls[4].second;
  EXPECT_EQ(calls[5], std::make_pair(std::string("fsync"), folderFd));
  EXPECT_EQ(calls[6].first, "rt_sigprocmask");
  EXPECT_TRUE(calls[6].second.starts_with("SIG_SETMASK, ")) << calls[6].second;
}

// Anyone who may open the node folder may lock it (flock -x . sleep 60): no
// run waits for that, on either path.
TEST_F(ReplacementTest, AFolderLockedByAnotherProcessDoesNotHoldTheRunUp) {
  folder.write("PAGE.RA", kOldPage);
  const int held = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "under a hidden name" : "an unnamed file");
    BinaryOptions options;
    options.environment = {kQuietSanitizers};
    if (hidden) {
      options.wrapper = testing::hidingDescriptors();
      if (options.wrapper.empty()) DITDAHS_LACKING("hiding /proc/self/fd needs root and unshare");
    }
    const auto start = std::chrono::steady_clock::now();
    options.signalWhen = std::make_pair(SIGKILL, [start] {
      return std::chrono::steady_clock::now() - start > std::chrono::seconds(5);
    });
    const auto result = run("E", options);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("E", "500", 10));
  }
  ::close(held);
}

struct Interruption {
  int signal;
  bool withUnnamedFiles;
};

class Interrupted : public ReplacementTest, public ::testing::WithParamInterface<Interruption> {};

TEST_P(Interrupted, ARunEndedBySignalLeavesOnlyAWholePage) {
  const auto [signal, unnamed] = GetParam();
  const auto hiding = testing::hidingDescriptors();
  if (!unnamed && hiding.empty()) DITDAHS_LACKING("hiding /proc/self/fd needs root and unshare");
  folder.write("PAGE.RA", kOldPage);
  const auto page = longPage();
  BinaryOptions options;
  options.arguments = page.arguments;
  options.environment = {kQuietSanitizers};
  if (unnamed) {
    options.signalAfterMilliseconds = std::make_pair(signal, 40);
  } else {
    // Without /proc/self/fd a hidden file is used; the signal comes while it
    // is there.
    options.wrapper = hiding;
    options.signalWhen =
        std::make_pair(signal, [&] { return !hiddenNamesIn(folder.path()).empty(); });
  }
  const auto result = runBinary(folder.path(), options);
  EXPECT_EQ(result.signal, signal);
  const std::string written = folder.read("PAGE.RA");
  EXPECT_TRUE(written == kOldPage || written == page.page())
      << written.size() << " bytes, status " << result.status << ", signal " << result.signal;
  if (signal != SIGKILL) {
    // Held until the page was in place and the folder on the disk.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"PAGE.RA"});
    if (!unnamed) {
      EXPECT_EQ(written.size(), page.page().size());
    }
  }
  // What SIGKILL left, a run two minutes later removes.
  testing::ageHiddenFiles(folder.path());
  BinaryOptions next;
  next.arguments = {"/N=E"};
  next.environment = {kQuietSanitizers};
  if (!unnamed) next.wrapper = hiding;
  EXPECT_EQ(runBinary(folder.path(), next).status, 0);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"PAGE.RA"});
  EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("E", "500", 10));
}

// A run holds every signal that can be held alike while its page has a
// hidden name, so a few stand for the rest: SIGKILL, which cannot be held;
// one whose default ends the process (SIGTERM, as SIGHUP, SIGALRM, SIGUSR1,
// SIGIO, SIGPWR and SIGSTKFLT do), one whose default also dumps a core
// (SIGSEGV, as SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP and SIGSYS do), and
// a real-time one.
std::vector<Interruption> interruptions() {
  return {{SIGTERM, true},  {SIGHUP, true},   {SIGKILL, true},  {SIGKILL, false},
          {SIGTERM, false}, {SIGSEGV, false}, {SIGRTMAX, false}};
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::ValuesIn(interruptions()),
                         [](const auto& test) {
                           const int signal = test.param.signal;
                           const char* name = ::sigabbrev_np(signal);
                           return (name != nullptr ? std::string(name)
                                                   : "RT" + std::to_string(signal - SIGRTMIN)) +
                                  (test.param.withUnnamedFiles ? "_unnamed" : "_hidden");
                         });

// Whether a process holds a lock on the file, as the system lists its locks.
bool locked(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return false;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 4242 fe:01:1234 0 EOF": the inode after the last colon.
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 6 && fields >> field; ++i) {
    }
    if (field.substr(field.rfind(':') + 1) == std::to_string(info.st_ino)) return true;
  }
  return false;
}

struct Overlap {
  const char* what;
  std::vector<std::string> firstUnder;  // strace arguments that slow the first node down
  bool firstWhole;                      // the second node waits until the first's file is whole
  bool firstIsLocked;                   // when the second node starts
};

class Concurrent : public ReplacementTest, public ::testing::WithParamInterface<Overlap> {};

TEST_P(Concurrent, ANodesNewPageIsNeverTakenForALeftover) {
  const auto& overlap = GetParam();
  const auto slowed = underStrace(overlap.firstUnder);
  if (testing::hidingDescriptors().empty() || slowed.empty()) {
    DITDAHS_LACKING("needs root, unshare and strace");
  }
  folder.write("PAGE.RA", kOldPage);
  const auto page = longPage();
  const std::string whole = page.page();
  BinaryOptions first;
  first.arguments = page.arguments;
  first.environment = {kQuietSanitizers};
  first.wrapper = testing::hidingDescriptors(slowed);
  auto writing = std::async(std::launch::async, [&] { return runBinary(folder.path(), first); });
  std::vector<std::string> hidden;
  const auto ready = [&] {
    hidden = hiddenNamesIn(folder.path());
    if (hidden.size() != 1 || !overlap.firstWhole) return !hidden.empty();
    std::error_code error;
    return std::filesystem::file_size(folder / hidden[0], error) == whole.size();
  };
  bool seen = ready();
  for (int wait = 0; wait < 20000 && !seen; ++wait) {
    ::usleep(500);
    seen = ready();
  }
  ASSERT_TRUE(seen) << "the first node's file never showed";
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(locked(folder / hidden[0]), overlap.firstIsLocked);

  BinaryOptions second;
  second.arguments = {"/N=E"};
  second.environment = {kQuietSanitizers};
  second.wrapper = testing::hidingDescriptors();
  EXPECT_EQ(runBinary(folder.path(), second).status, 0);
  const auto result = writing.get();
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(folder.names(), std::vector<std::string>{"PAGE.RA"});
  const std::string written = folder.read("PAGE.RA");
  EXPECT_TRUE(written == whole || written == expectedPage("E", "500", 10))
      << written.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, Concurrent,
    ::testing::Values(
        // Its file locked and written, then held up while it is flushed.
        Overlap{"flushing",
                {"-e", "trace=fdatasync", "-e", "inject=fdatasync:delay_enter=1000000"},
                true,
                true},
        // Its file created, and each lock it takes held up: at first the file
        // stands unlocked.
        Overlap{"creating",
                {"-e", "trace=flock", "-e", "inject=flock:delay_enter=1000000"},
                false,
                false}),
    [](const auto& test) { return std::string(test.param.what); });

TEST_F(ReplacementTest, AFolderFlushThatFailsLeavesTheNewPageInPlaceAndSaysSo) {
  const auto failing = underStrace({"-e", "trace=fsync", "-e", "inject=fsync:error=EIO"});
  if (failing.empty()) DITDAHS_LACKING("needs strace");
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "over an old page" : "a first page");
    if (old) folder.write("PAGE.RA", kOldPage);
    BinaryOptions options;
    options.wrapper = failing;
    options.environment = {kQuietSanitizers};
    const auto result = run("E", options);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("UNKNOWN ERROR!"), std::string::npos) << result.output;
    EXPECT_EQ(result.errors, "ditdahs: Cannot write the folder " + folder.path().string() +
                                 ": Input/output error (the new page " +
                                 (folder / "PAGE.RA").string() +
                                 " is in place but may not survive a crash)\n");
    EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("E", "500", 10));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"PAGE.RA"});
    std::filesystem::remove(folder / "PAGE.RA");
  }
}

TEST_F(ReplacementTest, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) DITDAHS_LACKING("needs root");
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
  if (::geteuid() != 0) DITDAHS_LACKING("needs root");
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
    posix::SystemCalls calls;
    openMissingStandardDescriptors(calls);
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
