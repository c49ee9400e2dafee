// The Linux host's files, in this process and as the built programs run:
// a file opened is the one its lookup found or none, a failure says why and
// names the file, and what the host changes in the process it puts back.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/failure.h"
#include "host/posix/faulty_calls.h"
#include "host/posix/posix_host.h"
#include "support/binary.h"
#include "support/expected_page.h"

namespace ditdahs {
namespace {

using posix::Call;
using testing::BinaryOptions;
using testing::FaultyCalls;
using testing::kNobody;
using testing::kNogroup;
using testing::runBinary;
using testing::ScratchFolder;

const std::string kPage = "the page\r\n";

// What body failed with, or nothing when it got through.
std::optional<std::string> failureOf(std::function<void()> body) {
  std::string cause;
  if (runTrapped(body, cause)) return std::nullopt;
  return cause;
}

// A host of this process, standing in a scratch folder that holds PAGE.RA.
class HostFiles : public ::testing::Test {
 protected:
  HostFiles() : here_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(::chdir(folder.path().c_str()), 0);
    folder.write("PAGE.RA", kPage);
  }
  ~HostFiles() override {
    EXPECT_EQ(::fchdir(here_), 0);
    ::close(here_);
  }

  ScratchFolder folder;
  FaultyCalls calls;
  char name_[8] = "ditdahs";
  char* argv_[2] = {name_, nullptr};
  PosixHost host{1, argv_, calls};

 private:
  int here_;
};

struct Opening {
  const char* title;
  std::string path;  // "{fd}" stands for a descriptor this process holds PAGE.RA open by
  // What happens between the lookup and the opening: another process at
  // work (given the folder), or a call that fails.
  std::function<void(const ScratchFolder&)> meanwhile;
  std::optional<std::pair<Call, int>> failing;
  std::string cause;  // "" when the file opens and reads as PAGE.RA
  bool needsRoot = false;
};

void PrintTo(const Opening& opening, std::ostream* out) { *out << opening.title; }

class Openings : public HostFiles, public ::testing::WithParamInterface<Opening> {};

// Opens a FIFO to write to it once three seconds have passed, unless it is
// done with first: an opening that waits for a writer ends then.
class FifoWriter {
 public:
  explicit FifoWriter(std::filesystem::path fifo)
      : fifo_(std::move(fifo)), thread_([this] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(3), [this] { return finished_; })) {
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
          }
        }) {}
  ~FifoWriter() {
    {
      const std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    thread_.join();
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  std::filesystem::path fifo_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

TEST_P(Openings, OpenTheFileTheLookupFoundOrFailNamingIt) {
  const Opening& c = GetParam();
  if (c.needsRoot && ::geteuid() != 0) DITDAHS_LACKING("needs root, to plant a link of nobody's");
  std::filesystem::create_directory(folder / "sub");
  std::filesystem::create_directory(folder / "shared");
  ::chmod((folder / "shared").c_str(), 01777);
  std::filesystem::create_symlink("../PAGE.RA", folder / "shared/planted");
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown((folder / "shared/planted").c_str(), kNobody, kNobody), 0);
  }
  const int held = ::open("PAGE.RA", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  std::string path = c.path;
  if (const auto at = path.find("{fd}"); at != std::string::npos) {
    path.replace(at, 4, std::to_string(held));
  }
  const auto place = host.placeOfPath(path);
  if (c.meanwhile) c.meanwhile(folder);
  if (c.failing) calls.failNext(c.failing->first, c.failing->second);
  errno = 0;  // the reason is the lookup's, whatever came after it
  std::string read;
  const auto started = std::chrono::steady_clock::now();
  const auto failure = failureOf([&] {
    const FifoWriter writer(folder / "PAGE.RA");
    const auto file = host.openForReading(*place);
    read = file->read();
    file->close();
  });
  // Never held up by what was put in the file's place.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(failure.value_or(""), c.cause);
  if (c.cause.empty()) {
    EXPECT_EQ(read, kPage);
  }
  ::close(held);
}

void putInPlace(const ScratchFolder& folder, const std::function<void(const char*)>& make) {
  make((folder / "new").c_str());
  std::filesystem::rename(folder / "new", folder / "PAGE.RA");
}

INSTANTIATE_TEST_SUITE_P(
    Places, Openings,
    ::testing::Values(
        Opening{"TheFileFound", "PAGE.RA", {}, {}, ""},
        Opening{"AnOpenFileByItsDescriptor", "/proc/self/fd/{fd}", {}, {}, ""},
        Opening{"AnotherFilePutInItsPlace",
                "PAGE.RA",
                [](const ScratchFolder& folder) {
                  putInPlace(folder, [&](const char*) { folder.write("new", "another\r\n"); });
                },
                {},
                "Cannot open PAGE.RA: it changed while it was being opened"},
        Opening{"AFifoPutInItsPlace",
                "PAGE.RA",
                [](const ScratchFolder& folder) {
                  putInPlace(folder, [](const char* fifo) { ::mkfifo(fifo, 0644); });
                },
                {},
                "Cannot open PAGE.RA: it changed while it was being opened"},
        Opening{"ItsStatusUnread",
                "PAGE.RA",
                {},
                std::make_pair(Call::fstat, EIO),
                "Cannot open PAGE.RA: Input/output error"},
        Opening{"NotThere", "none.ra", {}, {}, "Cannot open none.ra: No such file or directory"},
        Opening{"InAFolderThatIsNotThere",
                "none/PAGE.RA",
                {},
                {},
                "Cannot open none: No such file or directory"},
        Opening{"ADirectory", "sub", {}, {}, "Not an ordinary file: sub (a directory)"},
        Opening{"ALinkAnotherUserPlanted",
                "shared/planted",
                {},
                {},
                "Not following shared/planted: a link that another user made in a shared folder",
                true}),
    [](const auto& test) { return std::string(test.param.title); });

TEST_F(HostFiles, SaysWhyItCannotTellWhetherAFileOpenIsAPlace) {
  const auto page = host.placeOfPath("PAGE.RA");
  const auto file = host.openForReading(*page);
  EXPECT_TRUE(file->sameFileAs(*host.placeOfPath("./PAGE.RA")));
  EXPECT_FALSE(file->sameFileAs(*host.placeOfPath("page.wav")));
  // Not "another file": a sound would be written over the page.
  calls.failNext(Call::fstat, EIO);
  EXPECT_EQ(failureOf([&] { file->sameFileAs(*page); }).value_or(""),
            "Cannot look at PAGE.RA: Input/output error");
}

// The list is found by its own name, whatever the names of its folders,
// also through a link.
TEST_F(HostFiles, FindsAListInAFolderWhoseNameBeginsWithADot) {
  std::filesystem::create_directory(folder / ".ra");
  folder.write(".ra/list", "JOHN DOE\r\n");
  std::filesystem::create_symlink("list", folder / ".ra/VIP.CTL");
  const auto list = host.findOrdinaryFile(DosName::written((folder / ".ra/VIP.CTL").string()));
  EXPECT_TRUE(list.found) << list.problem;
  EXPECT_EQ(list.problem, "");
}

// A test's host (a process that goes on) puts back what the run ignored.
TEST_F(HostFiles, PutsBackTheSignalsItIgnoredWhenItGoes) {
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &saved), 0);
  {
    PosixHost inner(1, argv_, calls);
    inner.setBreakChecking(false);
    struct sigaction during {};
    ::sigaction(SIGINT, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
  }
  struct sigaction after {};
  ::sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, saved.sa_handler);
}

// The key a failure waits for leaves the terminal as it was: echoing, a line
// at a time. In a child whose standard input is a pseudo-terminal.
TEST(Terminal, AKeyWaitedForLeavesTheTerminalAsItWas) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_lflag & ECHO, 0u);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(slave, STDIN_FILENO);
    ::alarm(5);
    posix::SystemCalls calls;
    char name[] = "ditdahs";
    char* argv[] = {name, nullptr};
    PosixHost host(1, argv, calls);
    host.waitForKey();
    ::_exit(0);
  }
  // The key comes once the terminal waits for it.
  for (int wait = 0; wait < 2000; ++wait) {
    termios now{};
    if (::tcgetattr(slave, &now) == 0 && (now.c_lflag & ICANON) == 0) break;
    ::usleep(1000);
  }
  ASSERT_EQ(::write(master, "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  ::close(master);
  ::close(slave);
}

// The folder a run stands in, removed before it starts: its path cannot be
// known, and the run fails saying so rather than taking the root for it.
TEST(CurrentFolder, ARemovedOneFailsTheRunNamingIt) {
  for (const bool ra : {false, true}) {
    SCOPED_TRACE(ra ? "RA set" : "RA unset");
    const ScratchFolder top;
    std::filesystem::create_directory(top / "node");
    BinaryOptions options;
    const std::string rmdir = testing::programOnPath("rmdir");
    ASSERT_FALSE(rmdir.empty());
    options.wrapper = {"/bin/sh", "-c", "'" + rmdir + "' \"$PWD\" && exec \"$0\" \"$@\""};
    options.arguments = {"/N=E"};
    if (ra) options.environment = {"RA=" + top.path().string()};
    const auto result = runBinary(top / "node", options);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("UNKNOWN ERROR!"), std::string::npos) << result.output;
    EXPECT_EQ(result.errors,
              "ditdahs: Cannot read the current directory: No such file or directory\n");
  }
}

// A folder its user may enter but not list (mode 0711, or 0733 where the
// node writes its page): what is there as written is found in it, and what
// would have to be looked for among its entries fails saying why.
TEST(CurrentFolder, OneThatCannotBeListedStillHoldsTheNamesAsWritten) {
  if (::geteuid() != 0) DITDAHS_LACKING("needs root, to run as another user");
  const ScratchFolder top;
  ::chmod(top.path().c_str(), 0755);
  top.write("PAGE.RA", testing::expectedPage("E", "500", 10));
  ::chmod((top / "PAGE.RA").c_str(), 0644);
  ::chmod(top.path().c_str(), 0711);
  const ScratchFolder out;
  ::chmod(out.path().c_str(), 0777);
  BinaryOptions preview;
  preview.program = DITDAHS_PREVIEW_BINARY;
  preview.arguments = {"PAGE.RA", (out / "page.wav").string()};
  preview.user = testing::RunAs{kNobody, kNogroup, {}};
  auto result = runBinary(top.path(), preview);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_NE(result.output.find("Keys: E\n"), std::string::npos) << result.output;
  EXPECT_EQ(out.read("page.wav").substr(0, 4), "RIFF");

  ::chmod(top.path().c_str(), 0733);
  top.write("vip.ctl", "E\r\n");
  BinaryOptions run;
  run.arguments = {"/N=E"};
  run.user = preview.user;
  result = runBinary(top.path(), run);
  EXPECT_NE(result.output.find("Checking VIP.CTL for E: Not found."), std::string::npos)
      << result.output;
  EXPECT_TRUE(result.errors.starts_with("ditdahs: Cannot search " + top.path().string() +
                                        ": Permission denied\n"))
      << result.errors;
}

TEST(VipList, ANameTooLongForThisSystemFailsTheRun) {
  const ScratchFolder folder;
  folder.write("PAGE.RA", kPage);
  BinaryOptions options;
  options.arguments = {"/N=E"};
  options.environment = {"RA=" + (folder / std::string(256, 'r')).string()};
  const auto result = runBinary(folder.path(), options);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("Checking VIP.CTL for E: \a \xFE UNKNOWN ERROR!\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_TRUE(result.errors.starts_with("ditdahs: A name too long for this system in "))
      << result.errors;
  EXPECT_EQ(folder.read("PAGE.RA"), kPage);
}

}  // namespace
}  // namespace ditdahs
