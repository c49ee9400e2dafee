// Every system call of the Linux host failed in turn, in the process itself:
// the N-th call of each kind, for every N until a run gets through, in each
// of the setups that between them reach every kind; and calls that return
// what the system could have returned (a name taken, a short write).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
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

// How the new page gets its name: from its descriptor (as root may), through
// /proc/self/fd (where the kernel names no open file from its descriptor
// alone), or as a hidden file renamed over the page (without /proc either).
enum class Naming { byDescriptor, throughProc, hidden };

// Whether a call fails with ENOENT as it does where a new file can be named
// neither from its descriptor alone nor through /proc/self/fd: every link a
// run makes, and its look at one (the naming through /proc refuses only the
// links from a descriptor alone, in FailingCalls::linkat).
int refused(Naming naming, Call call) {
  return naming == Naming::hidden && (call == Call::linkat || call == Call::readlinkat) ? ENOENT
                                                                                        : 0;
}

// The real calls, but the n-th of one kind fails with error (none when n is
// 0), and the links that cannot be made with the naming fail. Counts the
// calls of each kind, and notes whether SIGINT was ignored as the new page
// was flushed.
class FailingCalls : public posix::SystemCalls {
 public:
  FailingCalls(Call kind, int n, int error, Naming naming)
      : kind_(kind), n_(n), error_(error), naming_(naming) {}

  int made(Call kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  bool interruptIgnoredAtTheFlush() const { return interruptIgnored_; }

  // Without descriptor links the kernel refuses every link with
  // AT_EMPTY_PATH, through /proc or not.
  int linkat(int from, const char* name, int to, const char* newName, int flags) override {
    if (naming_ == Naming::throughProc && (flags & AT_EMPTY_PATH) != 0) {
      const int error = fault(Call::linkat);
      errno = error != 0 ? error : ENOENT;
      return -1;
    }
    return SystemCalls::linkat(from, name, to, newName, flags);
  }

 protected:
  int fault(Call call) override {
    const int count = ++counts_[static_cast<std::size_t>(call)];
    if (call == Call::fdatasync) {
      struct sigaction now {};
      ::sigaction(SIGINT, nullptr, &now);
      interruptIgnored_ = now.sa_handler == SIG_IGN;
    }
    if (call == kind_ && count == n_) return error_;
    return refused(naming_, call);
  }

 private:
  Call kind_;
  int n_;
  int error_;
  Naming naming_;
  std::array<int, posix::kCallKinds> counts_{};
  bool interruptIgnored_ = false;
};

struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
  bool inputClosedAfterwards = false;  // descriptor 0, as the run left it
};

// The program run in this process, in the current folder, with these
// arguments.
int pageCaller(posix::SystemCalls& calls, const std::vector<std::string>& words) {
  std::vector<std::string> arguments = {"ditdahs"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  PosixHost host(static_cast<int>(arguments.size()), argv.data(), calls);
  return runProgram(host);
}

int pageJohnDoe(posix::SystemCalls& calls) { return pageCaller(calls, {"/N=John", "Doe"}); }

// Where a run's standard descriptors are: standard input as the test's (or
// closed), output and error in files; or input and output a terminal.
struct Streams {
  bool inputClosed = false;
  int terminal = -1;  // a pseudo-terminal's own end, when the run is on one
};

// A run of the program in this process, in folder, with these arguments;
// the process as it was afterwards (folder, signals, descriptors).
Outcome runInProcess(const ScratchFolder& folder, posix::SystemCalls& calls,
                     const std::vector<std::string>& words = {"/N=John", "Doe"},
                     Streams streamsOf = {}) {
  const ScratchFolder streams;
  const int savedIn = ::dup(0);
  const int savedOut = ::dup(1);
  const int savedErr = ::dup(2);
  const int savedHere = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  sigset_t savedMask;
  ::sigprocmask(SIG_SETMASK, nullptr, &savedMask);
  const int out = streamsOf.terminal >= 0 ? ::dup(streamsOf.terminal)
                                          : ::open((streams / "out").c_str(),
                                                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open((streams / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (streamsOf.terminal >= 0) ::dup2(streamsOf.terminal, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::close(out);
  ::close(err);
  if (streamsOf.inputClosed) ::close(0);
  Outcome outcome;
  if (::chdir(folder.path().c_str()) == 0) outcome.status = pageCaller(calls, words);
  outcome.inputClosedAfterwards = ::fcntl(0, F_GETFD) < 0;
  EXPECT_EQ(::fchdir(savedHere), 0);
  ::close(savedHere);
  ::dup2(savedIn, 0);
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  ::close(savedIn);
  ::close(savedOut);
  ::close(savedErr);
  ::sigprocmask(SIG_SETMASK, &savedMask, nullptr);
  for (const int signal : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ}) ::signal(signal, SIG_DFL);
  if (streamsOf.terminal < 0) outcome.output = streams.read("out");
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
const std::string kOldPage = "the old page\r\n";
const std::string kLeftover = ".PAGE.RA.ditdahs-0123abcd";

// What a failure did that it had to, in a setup where it does no harm by
// design: the run went on and did what it must instead.
struct Effect {
  bool leftoverKept = false;       // the leftover is there still, for a later run
  bool interruptHeard = false;     // SIGINT was not ignored while the page was flushed
  bool inputLeftClosed = false;    // no /dev/null was opened on a closed standard input
  bool clockReadForAName = false;  // the clock read once more than by a run that got through
};

// A failure of a kind that does no harm by design in a setup, and what it
// must be seen to have done instead at least once.
struct Harmless {
  Call kind;
  Effect effect;
};

struct Arrangement {
  const char* title = "";
  std::string page = "PAGE.RA";  // its name as it is in the folder
  Naming naming = Naming::byDescriptor;
  bool oldPage = true;             // else a first page, under umask 0577 (write only)
  bool givenAway = false;          // the old page is nobody's (root alone may keep that)
  bool throughLink = false;        // PAGE.RA a link to page.target
  bool leftover = false;           // an old leftover beside the page
  bool longName = false;           // a page that takes more than one write
  bool inputClosed = false;        // standard input closed
  std::vector<Call> failing;       // kinds whose failure must fail the run with its cause
  std::vector<Harmless> harmless;  // kinds whose failure does no harm here, and its effect
};

void PrintTo(const Arrangement& setup, std::ostream* out) { *out << setup.title; }

// Whether a run that failed at the injected call says so: status 1 (or 255
// before the report begins) and the cause on standard error, with the
// system's reason (the clock's has none to give); or, for a list that could
// not be looked at, "Not found." with the cause.
bool failedWithItsCause(const Outcome& outcome, int error) {
  const bool named = outcome.errors.find(::strerrordesc_np(error)) != std::string::npos ||
                     outcome.errors.starts_with("ditdahs: Cannot read the clock");
  return outcome.errors.starts_with("ditdahs: ") && named;
}

// What runs in a setup must leave: the page where it is written, its
// contents, owner and permissions, and the names in the folder.
struct Expected {
  explicit Expected(const Arrangement& setup)
      : name(setup.longName ? std::string(900, 'H') : "JOHN DOE"),
        vipPage(expectedPage(" VIP " + name, "500", 10)),
        plainPage(expectedPage(name, "500", 10)),
        written(setup.throughLink ? "page.target" : setup.page),
        mode(setup.oldPage ? 0644 : 0200),
        owner(setup.givenAway ? testing::kNobody : ::geteuid()),
        umask(setup.oldPage ? 022 : 0577) {
    names = {setup.page, "vip.ctl"};
    if (setup.throughLink) names.push_back(written);
    std::sort(names.begin(), names.end());
  }

  std::string name;  // the caller's
  std::string vipPage;
  std::string plainPage;  // where the list could not be looked at
  std::string written;    // the page's name, or the link's target
  mode_t mode;
  uid_t owner;
  mode_t umask;  // the runs'
  std::vector<std::string> names;
};

// What the file system held for a setup's folder.
struct Held {
  bool attributes = false;  // an attribute of the old page
  bool acls = false;        // a default ACL of the folder
};

// The folder as the setup has it before a run: the old page (mode 0644,
// with an attribute to keep where the file system holds them), a default
// ACL that the new file inherits and must lose as the old page has none,
// the list, and what else the setup puts there.
Held arrange(const ScratchFolder& folder, const Arrangement& setup, const Expected& expected) {
  Held held;
  const auto page = folder / expected.written;
  if (setup.oldPage) {
    folder.write(expected.written, kOldPage);
    ::chmod(page.c_str(), 0644);
    if (setup.givenAway) {
      EXPECT_EQ(::chown(page.c_str(), testing::kNobody, 0), 0);
    }
    held.attributes = ::setxattr(page.c_str(), kNote.c_str(), "kept", 4, 0) == 0;
  }
  if (setup.throughLink) std::filesystem::create_symlink(expected.written, folder / setup.page);
  const std::string acl = defaultAcl();
  held.acls =
      ::setxattr(folder.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;
  folder.write("vip.ctl", "MARY SMITH\r\n" + expected.name + "\r\n");
  if (setup.leftover) {
    folder.write(kLeftover, testing::cutPage());
    testing::ageHiddenFiles(folder.path());
  }
  return held;
}

// What the runs of a setup showed, kind by kind.
struct Tally {
  std::set<Call> failed;                  // a failure failed a run with its cause
  std::set<Call> reached;                 // made at all
  std::map<Call, Effect> seenBy;          // what its harmless failures did
  std::optional<int> cleanClockReadings;  // by a run that got through
};

// A run that got through in spite of the failure: the new page, its owner,
// its permissions and its attribute kept, the inherited ACL gone; a list
// that could not be looked at counts as none, and says why.
void judgeHarmless(const ScratchFolder& folder, const Arrangement& setup, const Expected& expected,
                   const Held& held, const Outcome& outcome) {
  const auto page = folder / expected.written;
  const std::string written = folder.read(expected.written);
  EXPECT_TRUE(written == expected.vipPage ||
              (written == expected.plainPage && outcome.errors.starts_with("ditdahs: ")))
      << outcome.errors;
  struct stat info {};
  ::stat(page.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, expected.mode);
  EXPECT_EQ(info.st_uid, expected.owner);
  char value[16] = {};
  if (held.attributes) {
    EXPECT_EQ(::getxattr(page.c_str(), kNote.c_str(), value, sizeof value), 4);
  }
  if (held.acls && setup.oldPage) {
    EXPECT_EQ(::getxattr(page.c_str(), "system.posix_acl_access", nullptr, 0), -1);
  }
}

// A failed step, or the clock before the report could begin: the cause on
// standard error, and the old page in place unless that says otherwise.
void judgeFailed(const ScratchFolder& folder, const Arrangement& setup, const Expected& expected,
                 const Outcome& outcome, int error) {
  EXPECT_TRUE(outcome.status == kExitFailure || outcome.status == kExitUntrapped);
  EXPECT_TRUE(failedWithItsCause(outcome, error)) << outcome.errors;
  if (!outcome.output.empty() && outcome.status == kExitFailure) {
    EXPECT_NE(outcome.output.find("UNKNOWN ERROR!"), std::string::npos) << outcome.output;
  }
  const std::string written = folder.read(expected.written);
  if (outcome.errors.find(" is in place") != std::string::npos) {
    EXPECT_TRUE(written == expected.vipPage || written == expected.plainPage ||
                written == kOldPage);
  } else {
    EXPECT_EQ(written, setup.oldPage ? kOldPage : "") << outcome.errors;
  }
}

// What the failure of call did, for the tally: whether it failed the run
// with its cause, and what a harmless one did instead.
void count(Tally& tally, Call call, const ScratchFolder& folder, const Arrangement& setup,
           const FailingCalls& calls, const Outcome& outcome, int error) {
  if (failedWithItsCause(outcome, error)) tally.failed.insert(call);
  if (outcome.status != 0) return;
  Effect& effect = tally.seenBy[call];
  effect.leftoverKept |= setup.leftover && std::filesystem::exists(folder / kLeftover);
  effect.interruptHeard |= !calls.interruptIgnoredAtTheFlush();
  effect.inputLeftClosed |= setup.inputClosed && outcome.inputClosedAfterwards;
  effect.clockReadForAName |= tally.cleanClockReadings.has_value() &&
                              calls.made(Call::clockGettime) == *tally.cleanClockReadings + 1;
}

// What the setup is for: each of its kinds reached, and its failure seen to
// fail the run with its cause, or to do what it must instead.
void checkShown(const Arrangement& setup, Tally& tally) {
  for (const Call call : setup.failing) {
    EXPECT_TRUE(tally.reached.contains(call)) << posix::callName(call) << " is never made";
    EXPECT_TRUE(tally.failed.contains(call))
        << "no failure of " << posix::callName(call) << " fails the run with its cause";
  }
  for (const auto& [call, effect] : setup.harmless) {
    SCOPED_TRACE(posix::callName(call));
    EXPECT_TRUE(tally.reached.contains(call)) << "never made";
    const Effect& got = tally.seenBy[call];
    EXPECT_TRUE(!effect.leftoverKept || got.leftoverKept) << "took the leftover all the same";
    EXPECT_TRUE(!effect.interruptHeard || got.interruptHeard) << "SIGINT ignored all the same";
    EXPECT_TRUE(!effect.inputLeftClosed || got.inputLeftClosed) << "/dev/null opened all the same";
    EXPECT_TRUE(!effect.clockReadForAName || got.clockReadForAName) << "no clock for the name";
  }
}

class EveryCall : public ::testing::TestWithParam<Arrangement> {};

TEST_P(EveryCall, FailedInTurnLeavesTheOldPageOrTheNewAndNothingElse) {
  const Arrangement& setup = GetParam();
  if (setup.givenAway && ::geteuid() != 0) DITDAHS_LACKING("needs root to give a page away");
  const Expected expected(setup);
  const std::vector<std::string> words = {"/N=" + expected.name};
  const Streams streams{.inputClosed = setup.inputClosed};
  ::unsetenv("RA");  // the list in the current folder
  Tally tally;
  for (std::size_t kind = 0; kind < posix::kCallKinds; ++kind) {
    const Call call = static_cast<Call>(kind);
    for (const int error : {EIO, ENOSPC}) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(posix::callName(call)) + " #" + std::to_string(n) +
                     " failing with " + ::strerrordesc_np(error));
        const ScratchFolder folder;
        const Held held = arrange(folder, setup, expected);
        FailingCalls calls(call, n, error, setup.naming);
        const mode_t saved = ::umask(expected.umask);
        const Outcome outcome = runInProcess(folder, calls, words, streams);
        if (calls.made(call) > 0) tally.reached.insert(call);
        if (calls.made(call) < n) {
          // Nothing failed: the run got through.
          ::umask(saved);
          if (!tally.cleanClockReadings) tally.cleanClockReadings = calls.made(Call::clockGettime);
          EXPECT_EQ(outcome.status, 0) << outcome.errors;
          EXPECT_EQ(folder.read(expected.written), expected.vipPage);
          EXPECT_EQ(outcome.errors, "");
          break;
        }
        if (outcome.status == 0) {
          judgeHarmless(folder, setup, expected, held, outcome);
        } else {
          judgeFailed(folder, setup, expected, outcome, error);
        }
        count(tally, call, folder, setup, calls, outcome, error);
        // Whatever the failed run left, a run two minutes later removes.
        testing::ageHiddenFiles(folder.path());
        FailingCalls next(call, 0, 0, setup.naming);
        EXPECT_EQ(runInProcess(folder, next, words, streams).status, 0);
        ::umask(saved);
        EXPECT_EQ(folder.names(), expected.names);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  checkShown(setup, tally);
}

// The kinds of call that only a run on a terminal makes: those of a run
// that ends before its report begins and waits for a key there.
const std::vector<Call> kTerminalCalls = {Call::isatty, Call::tcgetattr, Call::tcsetattr};

// The real calls, the clock failing at once (so that the run ends before its
// report begins, and on a terminal waits for a key), and the n-th call of
// one kind failing too.
class ClocklessCalls : public posix::SystemCalls {
 public:
  ClocklessCalls(Call kind, int n) : kind_(kind), n_(n) {}
  int made(Call kind) const { return counts_[static_cast<std::size_t>(kind)]; }

 protected:
  int fault(Call call) override {
    const int count = ++counts_[static_cast<std::size_t>(call)];
    return call == Call::clockGettime || (call == kind_ && count == n_) ? EIO : 0;
  }

 private:
  Call kind_;
  int n_;
  std::array<int, posix::kCallKinds> counts_{};
};

// What a run on a terminal left there.
struct TerminalRun {
  Outcome outcome;
  std::string screen;  // what the terminal showed
  int unread = -1;     // bytes typed that nobody read
  bool raw = false;    // the terminal left without its line editing
};

// A run on a pseudo-terminal on which a key and a line end were typed
// first (a terminal passes them on in a while).
TerminalRun runOnTerminal(const ScratchFolder& folder, posix::SystemCalls& calls) {
  TerminalRun run;
  int master = -1;
  int terminal = -1;
  if (::openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) return run;
  pollfd typed{terminal, POLLIN, 0};
  if (::write(master, "x\n", 2) == 2 && ::poll(&typed, 1, 5000) == 1) {
    run.outcome = runInProcess(folder, calls, {"/N=E"}, Streams{.terminal = terminal});
    ::ioctl(terminal, FIONREAD, &run.unread);
    termios mode{};
    ::tcgetattr(terminal, &mode);
    run.raw = (mode.c_lflag & ICANON) == 0;
    // What the run wrote, up to a mark written after it.
    pollfd written{master, POLLIN, 0};
    if (::write(terminal, "<end>", 5) != 5) run.screen = "<end>";
    while (run.screen.find("<end>") == std::string::npos && ::poll(&written, 1, 5000) == 1) {
      char bytes[4096];
      const ssize_t got = ::read(master, bytes, sizeof bytes);
      if (got <= 0) break;
      run.screen.append(bytes, static_cast<std::size_t>(got));
    }
  }
  ::close(terminal);
  ::close(master);
  return run;
}

// A failed call of the terminal does no harm by design, and each shows what
// it did instead: the run on a terminal whose clock fails asks for a key
// ("Hit any key", the key typed read), but a failed isatty takes the
// terminal for none (no question, the key left unread), a failed tcgetattr
// asks without waiting (the key left unread), and a failed tcsetattr leaves
// the terminal in the mode it had or the run gave it (here: raw, after a
// failed restore).
TEST(TerminalCalls, FailedInTurnDoNoHarm) {
  const ScratchFolder folder;
  for (const Call call : kTerminalCalls) {
    bool shown = false;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(posix::callName(call)) + " #" + std::to_string(n));
      ClocklessCalls calls(call, n);
      const TerminalRun run = runOnTerminal(folder, calls);
      EXPECT_EQ(run.outcome.status, kExitUntrapped);
      EXPECT_EQ(run.outcome.errors, "ditdahs: Cannot read the clock\n");
      const bool asked = run.screen.find("Hit any key") != std::string::npos;
      if (calls.made(call) < n) {
        EXPECT_TRUE(asked) << run.screen;
        EXPECT_EQ(run.unread, 1);  // the line end
        EXPECT_FALSE(run.raw);
        break;
      }
      if (call == Call::isatty) shown |= !asked && run.unread == 2;
      if (call == Call::tcgetattr) shown |= asked && run.unread == 2;
      if (call == Call::tcsetattr) shown |= asked && run.unread == 1 && run.raw;
    }
    EXPECT_TRUE(shown) << posix::callName(call) << " failed without its effect";
  }
}

// The setups, and between them every kind of call: each setup names the
// kinds it is there to show, whose failure fails the run with its cause,
// and those whose failure does no harm there by design, with what the run
// does instead.
const std::vector<Arrangement>& setups() {
  static const std::vector<Arrangement> all = [] {
    std::vector<Arrangement> list;
    Arrangement unnamed;
    unnamed.title = "UnnamedFile";
    unnamed.failing = {Call::openat,       Call::close,      Call::read,        Call::write,
                       Call::fstat,        Call::fstatat,    Call::ioctl,       Call::flock,
                       Call::fchmod,       Call::flistxattr, Call::fgetxattr,   Call::fsetxattr,
                       Call::fremovexattr, Call::renameat,   Call::fsync,       Call::fdatasync,
                       Call::faccessat,    Call::getcwd,     Call::sigprocmask, Call::clockGettime,
                       Call::localtime};
    // A name made from the process and the clock where no randomness comes.
    unnamed.harmless = {{Call::getrandom, Effect{.clockReadForAName = true}},
                        // A signal that cannot be ignored is heard as before.
                        {Call::sigaction, Effect{.interruptHeard = true}}};
    list.push_back(unnamed);
    Arrangement hidden;
    hidden.title = "HiddenName";
    hidden.naming = Naming::hidden;
    hidden.failing = {Call::openat,   Call::fstat,       Call::fstatat, Call::flock,
                      Call::renameat, Call::sigprocmask, Call::fsync,   Call::fdatasync};
    hidden.harmless = {{Call::getrandom, Effect{.clockReadForAName = true}}};
    list.push_back(hidden);
    Arrangement lower;
    lower.title = "PageInLowerCase";
    lower.page = "page.ra";
    lower.failing = {Call::getdents, Call::lseek, Call::fstatat};
    list.push_back(lower);
    Arrangement proc;
    proc.title = "ThroughProc";
    proc.naming = Naming::throughProc;
    proc.failing = {Call::linkat};
    list.push_back(proc);
    Arrangement link;
    link.title = "ThroughALink";
    link.throughLink = true;
    link.failing = {Call::readlinkat, Call::fstatfs};
    list.push_back(link);
    Arrangement away;
    away.title = "GivenAway";
    away.givenAway = true;
    away.failing = {Call::fchown};
    list.push_back(away);
    Arrangement longPage;
    longPage.title = "LongPage";
    longPage.longName = true;
    longPage.failing = {Call::fallocate, Call::write};
    list.push_back(longPage);
    Arrangement first;
    first.title = "FirstPage";
    first.oldPage = false;
    first.failing = {Call::fchmod};
    list.push_back(first);
    Arrangement leftover;
    leftover.title = "WithALeftover";
    leftover.leftover = true;
    // The leftover is left for a later run when the sweep cannot be sure.
    leftover.harmless = {{Call::unlinkat, Effect{.leftoverKept = true}},
                         {Call::getdents, Effect{.leftoverKept = true}},
                         {Call::lseek, Effect{.leftoverKept = true}},
                         {Call::flock, Effect{.leftoverKept = true}},
                         {Call::clockGettime, Effect{.leftoverKept = true}}};
    list.push_back(leftover);
    Arrangement closed;
    closed.title = "InputClosed";
    closed.inputClosed = true;
    // A descriptor that cannot be asked about is taken for an open one; the
    // files the run opens are kept above it all the same.
    closed.harmless = {{Call::fcntl, Effect{.inputLeftClosed = true}}};
    list.push_back(closed);
    return list;
  }();
  return all;
}

INSTANTIATE_TEST_SUITE_P(Setups, EveryCall, ::testing::ValuesIn(setups()),
                         [](const auto& test) { return std::string(test.param.title); });

// Between them the setups and the terminal's calls show every kind in the
// table; a kind added to it needs a setup that shows it.
TEST(EveryKind, IsShownBySomeSetup) {
  std::set<Call> shown(kTerminalCalls.begin(), kTerminalCalls.end());
  for (const auto& setup : setups()) {
    shown.insert(setup.failing.begin(), setup.failing.end());
    for (const auto& harmless : setup.harmless) shown.insert(harmless.kind);
  }
  for (std::size_t kind = 0; kind < posix::kCallKinds; ++kind) {
    EXPECT_TRUE(shown.contains(static_cast<Call>(kind)))
        << posix::callName(static_cast<Call>(kind));
  }
}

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
    if (const int refusal = refused(Naming::hidden, call)) return refusal;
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

namespace ditdahs {
namespace {

// The real calls, but each look at name by fstatat shows another file
// there, as when a run's new page took that name between the sweep's open
// and its lock.
class RenamedOverCalls : public posix::SystemCalls {
 public:
  explicit RenamedOverCalls(std::string name) : name_(std::move(name)) {}

  int fstatat(int folder, const char* name, struct stat* info, int flags) override {
    const int result = SystemCalls::fstatat(folder, name, info, flags);
    if (result == 0 && name_ == name) ++info->st_ino;
    return result;
  }

 private:
  std::string name_;
};

// A leftover that the sweep has locked is removed only while its name is
// still that file: one whose name now shows another is left.
TEST(Sweep, LeavesANameThatIsNoLongerTheFileItLocked) {
  const ScratchFolder folder;
  folder.write("PAGE.RA", kOldPage);
  folder.write(kLeftover, testing::cutPage());
  testing::ageHiddenFiles(folder.path());
  RenamedOverCalls calls(kLeftover);
  ::unsetenv("RA");
  const Outcome outcome = runInProcess(folder, calls);
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(folder.names(), (std::vector<std::string>{kLeftover, "PAGE.RA"}));
  EXPECT_EQ(folder.read(kLeftover), testing::cutPage());
}

// The real calls without descriptor links; another run's sweep takes the
// run's first hidden file the moment it is created: it locks it before the
// run can, and removes it once it has seen that the name is still that
// file (made at the same moment as the run's own look).
class SweptAwayCalls : public posix::SystemCalls {
 public:
  explicit SweptAwayCalls(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~SweptAwayCalls() override {
    if (sweeper_ >= 0) ::close(sweeper_);
  }
  SweptAwayCalls(const SweptAwayCalls&) = delete;
  SweptAwayCalls& operator=(const SweptAwayCalls&) = delete;

  int openat(int folder, const char* name, int flags, mode_t mode) override {
    const int fd = SystemCalls::openat(folder, name, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) != 0 && swept_.empty()) {
      swept_ = name;
      sweeper_ = ::open((folder_ / swept_).c_str(), O_RDONLY | O_CLOEXEC);
      ::flock(sweeper_, LOCK_EX | LOCK_NB);
    }
    return fd;
  }

  const std::string& swept() const { return swept_; }

 protected:
  int fault(Call call) override {
    if (const int refusal = refused(Naming::hidden, call)) return refusal;
    // The sweep removes the file after the run's next call, or, when that
    // is the run's look at the name, after that.
    if (sweeper_ >= 0 && call != Call::openat && call != Call::fstat && call != Call::flock) {
      if (call == Call::fstatat && !looked_) {
        looked_ = true;
        return 0;
      }
      ::unlink((folder_ / swept_).c_str());
      ::close(std::exchange(sweeper_, -1));
    }
    return 0;
  }

 private:
  std::filesystem::path folder_;
  std::string swept_;
  int sweeper_ = -1;
  bool looked_ = false;
};

// A hidden file that another run's sweep locked first is being swept away:
// the run gives it up for another name, and its page is whole.
TEST(HiddenFile, OneThatASweepLockedFirstIsGivenUp) {
  const ScratchFolder folder;
  folder.write("PAGE.RA", kOldPage);
  SweptAwayCalls calls(folder.path());
  ::unsetenv("RA");
  const Outcome outcome = runInProcess(folder, calls);
  EXPECT_FALSE(calls.swept().empty());
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(folder.names(), std::vector<std::string>{"PAGE.RA"});
  EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("JOHN DOE", "500", 10));
}

// The real calls, with the naming given, but getrandom gives the same
// letters every time (all its bytes 0: the name ends "00000000"), either
// always or only the first time.
class CollidingCalls : public posix::SystemCalls {
 public:
  CollidingCalls(Naming naming, bool always) : naming_(naming), always_(always) {}

  ssize_t getrandom(void* bytes, std::size_t size, unsigned flags) override {
    if (!always_ && made_++ > 0) return SystemCalls::getrandom(bytes, size, flags);
    std::memset(bytes, 0, size);
    return static_cast<ssize_t>(size);
  }

 protected:
  int fault(Call call) override { return refused(naming_, call); }

 private:
  Naming naming_;
  bool always_;
  int made_ = 0;
};

struct Collision {
  const char* what;
  Naming naming;
  bool always;
};

void PrintTo(const Collision& collision, std::ostream* out) { *out << collision.what; }

class NameTaken : public ::testing::TestWithParam<Collision> {};

// A hidden name that is taken is never the run's: it tries another, and
// where every one it tries is taken it fails with the old page in place;
// the file of that name stays as it was.
TEST_P(NameTaken, IsLeftAndAnotherTried) {
  const Collision& collision = GetParam();
  const ScratchFolder folder;
  folder.write("PAGE.RA", kOldPage);
  const std::string taken = ".PAGE.RA.ditdahs-00000000";
  folder.write(taken, "another run's\r\n");
  CollidingCalls calls(collision.naming, collision.always);
  ::unsetenv("RA");
  const Outcome outcome = runInProcess(folder, calls);
  if (collision.always) {
    EXPECT_EQ(outcome.status, kExitFailure);
    EXPECT_EQ(outcome.errors,
              "ditdahs: Cannot find a free name beside " + (folder / "PAGE.RA").string() + "\n");
    EXPECT_EQ(folder.read("PAGE.RA"), kOldPage);
  } else {
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("JOHN DOE", "500", 10));
  }
  EXPECT_EQ(folder.names(), (std::vector<std::string>{taken, "PAGE.RA"}));
  EXPECT_EQ(folder.read(taken), "another run's\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameTaken,
    ::testing::Values(Collision{"HiddenFileOnce", Naming::hidden, false},
                      Collision{"HiddenFileAlways", Naming::hidden, true},
                      Collision{"UnnamedFileOnce", Naming::byDescriptor, false},
                      Collision{"UnnamedFileAlways", Naming::byDescriptor, true}),
    [](const auto& test) { return std::string(test.param.what); });

// The real calls, but no write puts more than a few bytes, as a pipe or a
// disk that fills may take less than it is given.
class ShortWrites : public posix::SystemCalls {
 public:
  ssize_t write(int fd, const void* bytes, std::size_t size) override {
    return SystemCalls::write(fd, bytes, std::min<std::size_t>(size, 1000));
  }
};

TEST(ShortWrites, StillWriteTheWholePageAndReport) {
  const ScratchFolder folder;
  folder.write("PAGE.RA", kOldPage);
  const std::string name(900, 'H');  // a page of several gathered writes
  ShortWrites calls;
  ::unsetenv("RA");
  const Outcome outcome = runInProcess(folder, calls, {"/N=" + name});
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(folder.read("PAGE.RA"), expectedPage(name, "500", 10));
  EXPECT_NE(outcome.output.find("DITDAHS Finished at"), std::string::npos) << outcome.output;
}

}  // namespace
}  // namespace ditdahs
