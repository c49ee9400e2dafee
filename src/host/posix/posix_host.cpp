#include "host/posix/posix_host.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>

#include "common/arguments.h"
#include "common/failure.h"
#include "common/text.h"
#include "host/posix/cp437.h"
#include "host/posix/posix_replacement.h"
#include "host/posix/posix_support.h"
#include "host/posix/posix_walk.h"

namespace ditdahs {
namespace {

using posix::baseName;
using posix::Descriptor;
using posix::failWithErrno;
using posix::WalkEnd;

constexpr std::array<int, 4> kQuietSignals = {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ};

// Writes what the descriptor takes; the rest is dropped. For the last
// resorts alone, outside any host.
void writeAll(int fd, std::string_view bytes) { posix::writeWhole(::write, fd, bytes); }

// Where a fault while the stack is reserved finds what to say: at the bottom
// of the alternate stack it is handled on.
struct StackNote {
  const char* program;
  int status;
};

void writeNotEnoughMemory(const char* program) {
  for (const char* part : {program, ": Not enough memory\n"}) writeAll(STDERR_FILENO, part);
}

void onStackFault(int) {
  stack_t alternate{};
  ::sigaltstack(nullptr, &alternate);
  const auto* note = static_cast<const StackNote*>(alternate.ss_sp);
  writeNotEnoughMemory(note->program);
  ::_exit(note->status);
}

// The lowest byte of a frame this large: the stack grows to take it in at
// once, its pages are filled in only as they are used.
[[gnu::noinline]] void touchStack() {
  [[maybe_unused]] volatile char room[128 * 1024];
  room[0] = 0;
}

// A place of this host: where a walk came to, with the folders and the file
// it holds.
class PosixPlace : public Place {
 public:
  explicit PosixPlace(WalkEnd end) : end_(std::move(end)) {}
  const std::string& shown() const override { return end_.shown; }
  const WalkEnd& end() const { return end_; }
  WalkEnd take() { return std::move(end_); }

 private:
  WalkEnd end_;
};

// Every place this host is given is one of its own.
const WalkEnd& endOf(const Place& place) { return static_cast<const PosixPlace&>(place).end(); }

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(posix::SystemCalls& calls, int fd, std::string path)
      : calls_(calls), file_(calls, fd, std::move(path)), buffer_(new char[kBuffer]) {}

  std::string_view read() override {
    for (;;) {
      const ssize_t got = calls_.read(file_.fd(), buffer_.get(), kBuffer);
      if (got >= 0) return std::string_view(buffer_.get(), static_cast<std::size_t>(got));
      if (errno != EINTR) failWithErrno("Cannot read", file_.path());
    }
  }

  void close() override { file_.close(); }

  // One file: the same device and the same inode as what the walk to the
  // place reached, every link on the way followed.
  bool sameFileAs(const Place& place) override {
    const WalkEnd& end = endOf(place);
    if (end.outcome == WalkEnd::Outcome::refused) failRun(end.problem);
    if (end.outcome != WalkEnd::Outcome::reached) return false;  // nothing there
    struct stat open {};
    if (calls_.fstat(file_.fd(), &open) != 0) failWithErrno("Cannot look at", file_.path());
    return end.info.st_dev == open.st_dev && end.info.st_ino == open.st_ino;
  }

 private:
  static constexpr std::size_t kBuffer = 64 * 1024;
  posix::SystemCalls& calls_;
  Descriptor file_;
  std::unique_ptr<char[]> buffer_;  // not filled in: read() fills what it returns
};

// The report is written at once when this much of it waits.
constexpr std::size_t kOutputBuffer = 16 * 1024;

}  // namespace

void openMissingStandardDescriptors(posix::SystemCalls& calls) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (calls.fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor: this one. Where there is no /dev/null (a
    // chroot without /dev), a descriptor of the root as a place only keeps
    // the number: nothing can be written to it or read from it.
    int opened = calls.openat(AT_FDCWD, "/dev/null", O_RDWR);
    if (opened < 0) opened = calls.openat(AT_FDCWD, "/", O_PATH);
    if (opened >= 0 && opened != fd) calls.close(opened);
  }
}

void endOutsideTheReport(const char* program, int status) noexcept {
  const char* cause = "An unexpected failure";
  const std::exception_ptr current = std::current_exception();  // keeps it while it is named
  if (current) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      cause = "Not enough memory";
    } catch (const std::exception& failure) {
      cause = failure.what();
    } catch (...) {
    }
  } else if (void* room = std::malloc(256)) {
    std::free(room);
  } else {
    cause = "Not enough memory";  // so little that not even the failure could be thrown
  }
  for (const char* part : {program, ": ", cause, "\n"}) writeAll(STDERR_FILENO, part);
  ::_exit(status);
}

void reserveStack(const char* program, int status) {
  constexpr std::size_t kAlternate = 64 * 1024;
  void* memory =
      ::mmap(nullptr, kAlternate, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    writeNotEnoughMemory(program);
    ::_exit(status);
  }
  new (memory) StackNote{program, status};
  stack_t alternate{};
  alternate.ss_sp = memory;
  alternate.ss_size = kAlternate;
  stack_t savedStack{};
  ::sigaltstack(&alternate, &savedStack);
  struct sigaction fault {};
  fault.sa_handler = onStackFault;
  fault.sa_flags = SA_ONSTACK;
  sigemptyset(&fault.sa_mask);
  struct sigaction savedFault {};
  ::sigaction(SIGSEGV, &fault, &savedFault);
  touchStack();
  ::sigaction(SIGSEGV, &savedFault, nullptr);
  ::sigaltstack(&savedStack, nullptr);
  ::munmap(memory, kAlternate);
}

PosixHost::PosixHost(int argc, char** argv) : PosixHost(argc, argv, ownCalls_, true) {}

PosixHost::PosixHost(int argc, char** argv, posix::SystemCalls& calls)
    : PosixHost(argc, argv, calls, false) {}

PosixHost::PosixHost(int argc, char** argv, posix::SystemCalls& calls, bool endsWithTheRun)
    : calls_(calls), umask_(calls.umask(0)), endsWithTheRun_(endsWithTheRun) {
  calls_.umask(umask_);
  openMissingStandardDescriptors(calls_);
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
  output_.reserve(kOutputBuffer);
}

PosixHost::~PosixHost() {
  flushOutput();
  if (!endsWithTheRun_) setBreakChecking(true);
}

void PosixHost::writeOut(int fd, std::string_view bytes) {
  posix::writeWhole(
      [this](int to, const void* data, std::size_t size) { return calls_.write(to, data, size); },
      fd, bytes);
}

// What waits goes out in one write; what is dropped is dropped as the
// terminal or the file would have dropped it.
void PosixHost::flushOutput() {
  writeOut(STDOUT_FILENO, output_);
  output_.clear();
}

bool PosixHost::outputIsTerminal() {
  if (!outputTerminal_) outputTerminal_ = calls_.isatty(STDOUT_FILENO) == 1;
  return *outputTerminal_;
}

bool PosixHost::inputIsTerminal() { return calls_.isatty(STDIN_FILENO) == 1; }

void PosixHost::clearScreen() {
  // Only the terminal the report is drawn on: a report redirected to a file
  // leaves the screen as it is. So does a terminal that cannot take the
  // escape sequence.
  if (!outputIsTerminal()) return;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return;
  writeOutput("\x1b[H\x1b[2J");
}

// The terminal speaks UTF-8: each byte goes out as the character that a DOS
// screen draws for it, so nothing a caller typed reaches it as a control byte.
void PosixHost::drawGlyphs(std::string_view glyphs) {
  for (const char c : glyphs) writeOutput(cp437Glyph(static_cast<unsigned char>(c)));
}

void PosixHost::newLine() { writeOutput("\r\n"); }

void PosixHost::bell() { writeOutput("\a"); }

// Gathered into the room set aside at the start, so that the report takes no
// memory as it goes; what does not fit goes out at once.
void PosixHost::writeOutput(std::string_view bytes) {
  if (output_.size() + bytes.size() > output_.capacity()) flushOutput();
  if (bytes.size() > output_.capacity()) {
    writeOut(STDOUT_FILENO, bytes);
    return;
  }
  output_.append(bytes);
}

// After what the report has said so far.
void PosixHost::writeError(std::string_view bytes) {
  flushOutput();
  writeOut(STDERR_FILENO, bytes);
}

void PosixHost::waitForKey() {
  flushOutput();
  termios saved{};
  if (calls_.tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  calls_.tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  char key = 0;
  while (calls_.read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  calls_.tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void PosixHost::setBreakChecking(bool on) {
  if (on == !breakOff_) return;
  // The process ends with the run: what is ignored stays ignored for the
  // few calls left.
  if (on && endsWithTheRun_) return;
  // What the report has said goes out while a closed output is still a failed
  // write rather than SIGPIPE.
  if (on) flushOutput();
  for (std::size_t i = 0; i < kQuietSignals.size(); ++i) {
    if (on) {
      calls_.sigaction(kQuietSignals[i], &savedActions_[i], nullptr);
    } else {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      if (calls_.sigaction(kQuietSignals[i], &ignore, &savedActions_[i]) != 0) {
        // Nothing to put back for this one.
        calls_.sigaction(kQuietSignals[i], nullptr, &savedActions_[i]);
      }
    }
  }
  breakOff_ = !on;
}

ClockReading PosixHost::readClock() {
  timespec now{};
  if (calls_.clockGettime(CLOCK_REALTIME, &now) != 0) failRun("Cannot read the clock");
  tm local{};
  if (calls_.localtime(&now.tv_sec, &local) == nullptr) failRun("Cannot read the clock");
  ClockReading reading;
  reading.year = local.tm_year + 1900;
  reading.month = local.tm_mon + 1;
  reading.day = local.tm_mday;
  reading.hour = local.tm_hour;
  reading.minute = local.tm_min;
  reading.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  reading.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return reading;
}

// In code page 437, as a board hands the tail over, from the locale's
// character set: a terminal's UTF-8 name is the board's.
std::string PosixHost::commandTail() { return cp437FromLocale(joinedArguments(arguments_)); }

std::vector<std::string> PosixHost::arguments() { return arguments_; }

std::optional<std::string> PosixHost::environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The path is asked for once, and only shown: every name is found from the
// folder the process stands in, held open, whatever that path leads to by now.
DosName PosixHost::currentDirectory() {
  if (!herePath_) {
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
      if (calls_.getcwd(buffer.data(), buffer.size()) != nullptr) break;
      if (errno != ERANGE) failWithErrno("Cannot read", "the current directory");
      buffer.resize(buffer.size() * 2);
    }
    herePath_ = DosName::hostFolder('\0', buffer.c_str(), '/');
    hereNames_ = herePath_->names();
  }
  return *herePath_;
}

const posix::WalkStart& PosixHost::here(bool forDosNames) {
  if (!here_) {
    // Open for reading where it may be, so that it can be listed and flushed
    // as it is; else as a place only, which is enough to find names in it.
    int fd = posix::openAt(calls_, AT_FDCWD, ".", O_RDONLY | O_DIRECTORY);
    const bool readable = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = posix::openAt(calls_, AT_FDCWD, ".", O_PATH | O_DIRECTORY);
    if (fd < 0) failWithErrno("Cannot reach", "the current directory");
    here_.emplace(calls_, fd, ".");
    hereForPaths_ = posix::WalkStart{fd, readable, ""};
    hereForNames_ = hereForPaths_;
  }
  if (forDosNames && hereForNames_.shown.empty()) {
    std::string shown(1, '/');
    hereForNames_.shown = shown.append(currentDirectory().namesJoinedBy('/'));
  }
  return forDosNames ? hereForNames_ : hereForPaths_;
}

posix::WalkEnd PosixHost::walk(const DosName& name) {
  if (name.drive() != '\0') failRun("No drive letters on this system: " + name.shown());
  std::vector<std::string> names = name.names();
  for (const auto& each : names) {
    if (each.size() > NAME_MAX) failRun("A name too long for this system in " + name.shown());
  }
  bool fromHere = !name.rooted();
  if (name.rooted() && herePath_ && names.size() >= hereNames_.size() &&
      std::equal(hereNames_.begin(), hereNames_.end(), names.begin())) {
    // Inside the current folder as currentDirectory gave it.
    names.erase(names.begin(), names.begin() + static_cast<long>(hereNames_.size()));
    fromHere = true;
  }
  if (!fromHere) return posix::walkNames(calls_, posix::WalkStart{}, names);
  return posix::walkNames(calls_, here(true), names);
}

SearchOutcome PosixHost::findOrdinaryFile(const DosName& name) {
  posix::WalkEnd end = walk(name);
  SearchOutcome outcome;
  if (end.outcome == WalkEnd::Outcome::refused) {
    outcome.problem = end.problem;
  } else if (end.outcome == WalkEnd::Outcome::noFolder) {
    outcome.problem =
        "Cannot search for " + end.found + ": " +
        (end.error == ENOTDIR ? end.shown + " is not a folder" : "no folder " + end.shown);
  } else if (end.outcome == WalkEnd::Outcome::reached) {
    // Absent, or a link to nowhere, is simply not there; nor is a hidden file.
    outcome.found = S_ISREG(end.info.st_mode) && !baseName(end.found).starts_with('.');
  }
  if (outcome.found) outcome.place = std::make_unique<PosixPlace>(std::move(end));
  return outcome;
}

std::unique_ptr<Place> PosixHost::placeOf(const DosName& name) {
  return std::make_unique<PosixPlace>(walk(name));
}

std::unique_ptr<Place> PosixHost::placeOfPath(std::string_view path) {
  return std::make_unique<PosixPlace>(posix::walkPath(calls_, here(false), path));
}

std::unique_ptr<InputFile> PosixHost::openForReading(const Place& place) {
  const posix::WalkEnd& end = endOf(place);
  if (end.outcome == WalkEnd::Outcome::refused) failRun(end.problem);
  if (end.outcome != WalkEnd::Outcome::reached) {
    errno = end.error;
    failWithErrno("Cannot open", end.shown);
  }
  if (!S_ISREG(end.info.st_mode)) {
    failRun("Not an ordinary file: " + end.shown + " (" + posix::kindOf(end.info.st_mode) + ")");
  }
  // The file reached, and no other: non-blocking, so that one swapped for a
  // FIFO meanwhile cannot hang the run.
  const int fd = posix::openAt(calls_, end.folder, end.name.c_str(),
                               O_RDONLY | O_NOCTTY | O_NONBLOCK | (end.jumped ? 0 : O_NOFOLLOW));
  if (fd < 0 && errno != ELOOP) failWithErrno("Cannot open", end.shown);
  auto file = fd >= 0 ? std::make_unique<PosixInputFile>(calls_, fd, end.shown) : nullptr;
  struct stat info {};
  if (file && calls_.fstat(fd, &info) != 0) failWithErrno("Cannot open", end.shown);
  if (!file || info.st_dev != end.info.st_dev || info.st_ino != end.info.st_ino) {
    // A link or another file put in its place meanwhile.
    failRun("Cannot open " + end.shown + ": it changed while it was being opened");
  }
  return file;
}

std::unique_ptr<ReplacementFile> PosixHost::replaceFile(std::unique_ptr<Place> place,
                                                        std::string_view mark) {
  return posix::replacePosixFile(calls_, static_cast<PosixPlace&>(*place).take(), umask_, mark);
}

}  // namespace ditdahs
