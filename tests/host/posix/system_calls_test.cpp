// Every system call of the Linux host failed in turn, in the process itself:
// the N-th call of each kind, for every N until a run gets through.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/posix/posix_calls.h"
#include "host/posix/posix_host.h"
#include "host/posix/replacement_support.h"
#include "run/run.h"
#include "support/binary.h"
#include "support/expected_page.h"

namespace ditdahs {
namespace {

using posix::Call;
using testing::expectedPage;
using testing::ScratchFolder;

// Whether a call fails with ENOENT as it does where a new file cannot be
// named from its descriptor: without /proc/self/fd, on a system that names no
// open file from its descriptor alone (the only links a run makes there).
int refusedWithoutDescriptorLinks(Call call) {
  return call == Call::readlinkat || call == Call::linkat ? ENOENT : 0;
}

// The real calls, but the n-th of one kind fails with error (none when n is
// 0), and without descriptor links what cannot be made there fails.
class FailingCalls : public posix::SystemCalls {
 public:
  FailingCalls(Call kind, int n, int error, bool withoutDescriptorLinks)
      : kind_(kind), n_(n), error_(error), withoutDescriptorLinks_(withoutDescriptorLinks) {}

  int made(Call kind) const { return counts_[static_cast<std::size_t>(kind)]; }

 protected:
  int fault(Call call) override {
    const int count = ++counts_[static_cast<std::size_t>(call)];
    if (call == kind_ && count == n_) return error_;
    return withoutDescriptorLinks_ ? refusedWithoutDescriptorLinks(call) : 0;
  }

 private:
  Call kind_;
  int n_;
  int error_;
  bool withoutDescriptorLinks_;
  std::array<int, posix::kCallKinds> counts_{};
};

struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
};

// The program run in this process, in the current folder, for /N=John Doe.
int pageJohnDoe(posix::SystemCalls& calls) {
  char name[] = "ditdahs";
  char first[] = "/N=John";
  char second[] = "Doe";
  char* argv[] = {name, first, second, nullptr};
  PosixHost host(3, argv, calls);
  return runProgram(host);
}

// A run of the program in this process, in folder, its standard output and
// error in files; the process as it was afterwards (folder, signals).
Outcome runInProcess(const ScratchFolder& folder, posix::SystemCalls& calls) {
  const ScratchFolder streams;
  const int savedOut = ::dup(1);
  const int savedErr = ::dup(2);
  const int savedHere = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  sigset_t savedMask;
  ::sigprocmask(SIG_SETMASK, nullptr, &savedMask);
  const int out = ::open((streams / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open((streams / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::close(out);
  ::close(err);
  Outcome outcome;
  if (::chdir(folder.path().c_str()) == 0) outcome.status = pageJohnDoe(calls);
  EXPECT_EQ(::fchdir(savedHere), 0);
  ::close(savedHere);
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  ::close(savedOut);
  ::close(savedErr);
  ::sigprocmask(SIG_SETMASK, &savedMask, nullptr);
  for (const int signal : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ}) ::signal(signal, SIG_DFL);
  outcome.output = streams.read("out");
  outcome.errors = streams.read("err");
  return outcome;
}

// A default ACL for a folder as the system stores it (version 2; entries of
// a tag, permissions and an id): its files inherit an access ACL that lets
// user 65534 write.
std::string defaultAcl() {
  std::string acl = {2, 0, 0, 0};
  auto entry = [&acl](unsigned tag, unsigned permissions, unsigned id) {
    for (const unsigned word : {tag, permissions}) {
      acl += static_cast<char>(word & 0xFF);
      acl += static_cast<char>(word >> 8);
    }
    for (int shift = 0; shift < 32; shift += 8) acl += static_cast<char>((id >> shift) & 0xFF);
  };
  entry(0x01, 6, 0xFFFFFFFF);  // the owner
  entry(0x02, 6, 65534);       // a named user
  entry(0x04, 4, 0xFFFFFFFF);  // the owning group
  entry(0x10, 6, 0xFFFFFFFF);  // the mask
  entry(0x20, 4, 0xFFFFFFFF);  // everyone else
  return acl;
}

// An attribute of the old page that the new one keeps.
const std::string kNote = "user.ditdahs-note";

struct Path {
  const char* title;
  std::string page;             // its name as it is in the folder
  bool withoutDescriptorLinks;  // the new page gets a hidden name
};

void PrintTo(const Path& path, std::ostream* out) { *out << path.title; }

class EveryCall : public ::testing::TestWithParam<Path> {};

TEST_P(EveryCall, FailedInTurnLeavesTheOldPageOrTheNewAndNothingElse) {
  const Path& path = GetParam();
  const std::string oldPage = "the old page\r\n";
  const std::string vipPage = expectedPage(" VIP JOHN DOE", "500", 10);
  const std::string plainPage = expectedPage("JOHN DOE", "500", 10);
  const std::vector<std::string> names = [&] {
    std::vector<std::string> sorted = {path.page, "vip.ctl"};
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }();
  ::unsetenv("RA");  // the list in the current folder
  for (std::size_t kind = 0; kind < posix::kCallKinds; ++kind) {
    const Call call = static_cast<Call>(kind);
    if (call == Call::readlinkat && path.withoutDescriptorLinks) continue;
    for (const int error : {EIO, ENOSPC}) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(posix::callName(call)) + " #" + std::to_string(n) +
                     " failing with " + ::strerrordesc_np(error));
        const ScratchFolder folder;
        folder.write(path.page, oldPage);
        ::chmod((folder / path.page).c_str(), 0644);
        // Where the file system holds them: an attribute to keep, and an ACL
        // that the new file inherits and must lose, as the old page has none.
        const bool attributes =
            ::setxattr((folder / path.page).c_str(), kNote.c_str(), "kept", 4, 0) == 0;
        const std::string acl = defaultAcl();
        const bool acls = ::setxattr(folder.path().c_str(), "system.posix_acl_default", acl.data(),
                                     acl.size(), 0) == 0;
        folder.write("vip.ctl", "MARY SMITH\r\nJOHN DOE\r\n");
        FailingCalls calls(call, n, error, path.withoutDescriptorLinks);
        const Outcome outcome = runInProcess(folder, calls);
        const std::string page = folder.read(path.page);
        if (calls.made(call) < n) {
          // Nothing failed: the run got through.
          EXPECT_EQ(outcome.status, 0) << outcome.errors;
          EXPECT_EQ(page, vipPage);
          EXPECT_EQ(outcome.errors, "");
          break;
        }
        if (outcome.status == 0) {
          // A failure that does no harm: the new page, its permissions kept;
          // a list that could not be looked at counts as none, and says why.
          EXPECT_TRUE(page == vipPage ||
                      (page == plainPage && outcome.errors.starts_with("ditdahs: ")))
              << outcome.errors;
          struct stat info {};
          ::stat((folder / path.page).c_str(), &info);
          EXPECT_EQ(info.st_mode & 07777, 0644u);
          char value[16] = {};
          if (attributes) {
            EXPECT_EQ(::getxattr((folder / path.page).c_str(), kNote.c_str(), value, sizeof value),
                      4);
          }
          if (acls) {
            EXPECT_EQ(
                ::getxattr((folder / path.page).c_str(), "system.posix_acl_access", nullptr, 0),
                -1);
          }
        } else {
          // A failed step, or the clock before the report could begin.
          EXPECT_TRUE(outcome.status == kExitFailure || outcome.status == kExitUntrapped);
          EXPECT_TRUE(outcome.errors.starts_with("ditdahs: ")) << outcome.errors;
          if (!outcome.output.empty() && outcome.status == kExitFailure) {
            EXPECT_NE(outcome.output.find("UNKNOWN ERROR!"), std::string::npos) << outcome.output;
          }
          // The new page is in place only where standard error says so.
          if (outcome.errors.find(" is in place") != std::string::npos) {
            EXPECT_TRUE(page == vipPage || page == plainPage || page == oldPage);
          } else {
            EXPECT_EQ(page, oldPage) << outcome.errors;
          }
        }
        // Whatever the failed run left, a run two minutes later removes.
        testing::ageHiddenFiles(folder.path());
        FailingCalls next(call, 0, 0, path.withoutDescriptorLinks);
        EXPECT_EQ(runInProcess(folder, next).status, 0);
        EXPECT_EQ(folder.names(), names);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryCall,
                         ::testing::Values(Path{"UnnamedFile", "PAGE.RA", false},
                                           Path{"HiddenName", "PAGE.RA", true},
                                           Path{"PageInLowerCase", "page.ra", false}),
                         [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace ditdahs

namespace ditdahs {
namespace {

// The real calls, without descriptor links; when the new page is flushed,
// what its hidden file's permissions are.
class WatchingCalls : public posix::SystemCalls {
 public:
  explicit WatchingCalls(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::vector<mode_t> modes;  // of each hidden file, as the page was flushed

 protected:
  int fault(Call call) override {
    if (const int refused = refusedWithoutDescriptorLinks(call)) return refused;
    if (call == Call::fdatasync) {
      for (const auto& name : ScratchFolder::namesIn(folder_)) {
        struct stat info {};
        if (name.starts_with('.') && ::stat((folder_ / name).c_str(), &info) == 0) {
          modes.push_back(info.st_mode & 07777);
        }
      }
    }
    return 0;
  }

 private:
  std::filesystem::path folder_;
};

// A run killed while its page has a hidden name leaves that file, which the
// next run of the same user must be able to open, to see that nobody holds
// it, and remove: so it is its writer's to read and write until it is in
// place, whatever the umask and whatever the old page allows.
TEST(HiddenFile, IsItsWritersToOpenUntilItIsInPlace) {
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "over an old page of mode 0020" : "a first page under umask 0777");
    const ScratchFolder folder;
    if (old) {
      folder.write("PAGE.RA", "the old page\r\n");
      ::chmod((folder / "PAGE.RA").c_str(), 0020);
    }
    WatchingCalls calls(folder.path());
    const mode_t saved = ::umask(old ? 022 : 0777);
    const Outcome outcome = runInProcess(folder, calls);
    ::umask(saved);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(calls.modes, std::vector<mode_t>{0600});
    struct stat info {};
    ASSERT_EQ(::stat((folder / "PAGE.RA").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, old ? 0020u : 0u);
    EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("JOHN DOE", "500", 10));
  }
}

}  // namespace
}  // namespace ditdahs

namespace ditdahs {
namespace {

// The real calls; once the current folder's path has been asked for, the
// folder is moved away and another one put at its path, as a user who may
// write a folder above it can do between two calls.
class SwappingCalls : public posix::SystemCalls {
 public:
  SwappingCalls(std::filesystem::path folder, std::filesystem::path movedTo)
      : folder_(std::move(folder)), movedTo_(std::move(movedTo)) {}

 protected:
  int fault(Call call) override {
    if (call == Call::getcwd) {
      armed_ = true;
    } else if (armed_) {
      armed_ = false;
      std::filesystem::rename(folder_, movedTo_);
      std::filesystem::create_directory(folder_);
    }
    return 0;
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path movedTo_;
  bool armed_ = false;
};

TEST(CurrentFolder, IsTheOneTheProcessStandsInWhateverItsPathLeadsToNow) {
  const ScratchFolder top;
  const auto node = top / "node";
  std::filesystem::create_directory(node);
  {
    std::ofstream list(node / "VIP.CTL", std::ios::binary);
    list << "JOHN DOE\r\n";
  }
  SwappingCalls calls(node, top / "moved");
  const int here = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::chdir(node.c_str()), 0);
  Outcome outcome;
  {
    const ScratchFolder streams;
    const int savedOut = ::dup(1);
    const int out = ::open((streams / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ::dup2(out, 1);
    ::close(out);
    outcome.status = pageJohnDoe(calls);
    ::dup2(savedOut, 1);
    ::close(savedOut);
    outcome.output = streams.read("out");
  }
  EXPECT_EQ(::fchdir(here), 0);
  ::close(here);
  for (const int signal : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ}) ::signal(signal, SIG_DFL);
  EXPECT_EQ(outcome.status, 0);
  // The report shows the path; the list and the page are those of the folder.
  EXPECT_NE(outcome.output.find("JOHN DOE: Found!"), std::string::npos) << outcome.output;
  EXPECT_EQ(testing::readFile(top / "moved" / "PAGE.RA"), expectedPage(" VIP JOHN DOE", "500", 10));
  EXPECT_EQ(ScratchFolder::namesIn(node), std::vector<std::string>{});
}

}  // namespace
}  // namespace ditdahs

namespace ditdahs {
namespace {

// When another run or a user changes the folder during a run.
enum class Moment {
  accessRead,  // the old page is about to be opened to read its access
  flushed,     // the new page is flushed, before it takes the page's name
};

// The real calls; at the moment, the folder is changed once.
class ChangingCalls : public posix::SystemCalls {
 public:
  ChangingCalls(Moment moment, std::function<void()> change)
      : moment_(moment), change_(std::move(change)) {}

  int openat(int folder, const char* name, int flags, mode_t mode) override {
    if (moment_ == Moment::accessRead && std::string_view(name) == "PAGE.RA" &&
        (flags & O_PATH) == 0) {
      changeNow();
    }
    return SystemCalls::openat(folder, name, flags, mode);
  }

 protected:
  int fault(Call call) override {
    if (moment_ == Moment::flushed && call == Call::fdatasync) changeNow();
    return 0;
  }

 private:
  void changeNow() {
    if (change_) std::exchange(change_, nullptr)();
  }

  Moment moment_;
  std::function<void()> change_;
};

struct Change {
  const char* what;
  std::optional<mode_t> oldPage;  // the page's permissions at the first look; none: no page
  Moment moment;
  // What is done to the folder then: the page removed, or a page of these
  // permissions put in its place, renamed over it or chmod'ed in place.
  enum class Done { removed, renamedOver, changedInPlace } done;
  mode_t mode;  // of a page put there
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.what; }

class PageChanged : public ::testing::TestWithParam<Change> {};

// A page gone or replaced while a run writes is no failure: the new page
// takes the access of the page at its name when it takes that name, or,
// with none there, that of the page it found first; never the wider access
// of a first page in place of a page that allowed less a moment ago.
TEST_P(PageChanged, TheNewPageTakesTheAccessOfThePageThereOrOfTheOneFoundFirst) {
  const Change& change = GetParam();
  const ScratchFolder folder;
  const auto page = folder / "PAGE.RA";
  if (change.oldPage) {
    folder.write("PAGE.RA", "the old page\r\n");
    ::chmod(page.c_str(), *change.oldPage);
  }
  ChangingCalls calls(change.moment, [&] {
    if (change.done == Change::Done::removed) {
      std::filesystem::remove(page);
    } else if (change.done == Change::Done::changedInPlace) {
      ::chmod(page.c_str(), change.mode);
    } else {
      folder.write("another", "another run's page\r\n");
      ::chmod((folder / "another").c_str(), change.mode);
      std::filesystem::rename(folder / "another", page);
    }
  });
  ::unsetenv("RA");
  const mode_t saved = ::umask(022);
  const Outcome outcome = runInProcess(folder, calls);
  ::umask(saved);
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(outcome.errors, "");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"PAGE.RA"});
  EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("JOHN DOE", "500", 10));
  struct stat info {};
  ASSERT_EQ(::stat(page.c_str(), &info), 0);
  const mode_t expected = change.done == Change::Done::removed ? *change.oldPage : change.mode;
  EXPECT_EQ(info.st_mode & 07777, expected);
}

using Done = Change::Done;

INSTANTIATE_TEST_SUITE_P(
    WhileItRuns, PageChanged,
    ::testing::Values(
        Change{"GoneBeforeItsAccessIsRead", 0600, Moment::accessRead, Done::removed, 0},
        Change{"GoneBeforeTheRename", 0600, Moment::flushed, Done::removed, 0},
        Change{"ReplacedByANarrowerPage", 0644, Moment::flushed, Done::renamedOver, 0600},
        Change{"MadeNarrowerInPlace", 0644, Moment::flushed, Done::changedInPlace, 0600},
        Change{"PutWhereThereWasNone", std::nullopt, Moment::flushed, Done::renamedOver, 0600}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace ditdahs
