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

// Writes what the descriptor takes; the rest is dropped.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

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

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, std::string path) : file_(fd, std::move(path)), buffer_(64 * 1024) {}

  std::string_view read() override {
    for (;;) {
      const ssize_t got = ::read(file_.fd(), buffer_.data(), buffer_.size());
      if (got >= 0) return std::string_view(buffer_.data(), static_cast<std::size_t>(got));
      if (errno != EINTR) failWithErrno("Cannot read", file_.path());
    }
  }

  void close() override { file_.close(); }

  // One file: the same device and the same inode, every link on the way
  // followed as walkPath follows it.
  bool sameFileAs(const HostPath& path) override {
    struct stat open {};
    if (::fstat(file_.fd(), &open) != 0) failWithErrno("Cannot look at", file_.path());
    const posix::WalkEnd end = posix::walkPath(path.text());
    if (end.outcome == WalkEnd::Outcome::refused) failRun(end.problem);
    if (end.outcome != WalkEnd::Outcome::reached) return false;  // nothing there
    return end.info.st_dev == open.st_dev && end.info.st_ino == open.st_ino;
  }

 private:
  Descriptor file_;
  std::vector<char> buffer_;
};

}  // namespace

void openMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor: this one. Where there is no /dev/null (a
    // chroot without /dev), a descriptor of the root as a place only keeps
    // the number: nothing can be written to it or read from it.
    int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0) opened = ::open("/", O_PATH);
    if (opened >= 0 && opened != fd) ::close(opened);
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

PosixHost::PosixHost(int argc, char** argv) : umask_(::umask(0)) {
  ::umask(umask_);
  openMissingStandardDescriptors();
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
}

PosixHost::~PosixHost() { setBreakChecking(true); }

bool PosixHost::outputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool PosixHost::inputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

void PosixHost::clearScreen() {
  // Only the terminal the report is drawn on: a report redirected to a file
  // leaves the screen as it is. So does a terminal that cannot take the
  // escape sequence.
  if (!outputIsTerminal()) return;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return;
  writeAll(STDOUT_FILENO, "\x1b[H\x1b[2J");
}

// The terminal speaks UTF-8: each byte goes out as the character that a DOS
// screen draws for it, so nothing a caller typed reaches it as a control byte.
void PosixHost::drawGlyphs(std::string_view glyphs) {
  std::string text;
  for (const char c : glyphs) text += cp437Glyph(static_cast<unsigned char>(c));
  writeAll(STDOUT_FILENO, text);
}

void PosixHost::newLine() { writeAll(STDOUT_FILENO, "\r\n"); }

void PosixHost::bell() { writeAll(STDOUT_FILENO, "\a"); }

void PosixHost::writeOutput(std::string_view bytes) { writeAll(STDOUT_FILENO, bytes); }

void PosixHost::writeError(std::string_view bytes) { writeAll(STDERR_FILENO, bytes); }

void PosixHost::waitForKey() {
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  char key = 0;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void PosixHost::setBreakChecking(bool on) {
  if (on == !breakOff_) return;
  for (std::size_t i = 0; i < kQuietSignals.size(); ++i) {
    if (on) {
      ::sigaction(kQuietSignals[i], &savedActions_[i], nullptr);
    } else {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      ::sigaction(kQuietSignals[i], &ignore, &savedActions_[i]);
    }
  }
  breakOff_ = !on;
}

ClockReading PosixHost::readClock() {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) failRun("Cannot read the clock");
  tm local{};
  if (::localtime_r(&now.tv_sec, &local) == nullptr) failRun("Cannot read the clock");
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

std::string PosixHost::commandTail() { return joinedArguments(arguments_); }

std::vector<std::string> PosixHost::arguments() { return arguments_; }

std::optional<std::string> PosixHost::environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

DosName PosixHost::currentDirectory() {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) break;
    if (errno != ERANGE) failWithErrno("Cannot read", "the current directory");
    buffer.resize(buffer.size() * 2);
  }
  return DosName::hostFolder('\0', buffer.c_str(), '/');
}

std::vector<std::string> PosixHost::namesOf(const DosName& name) {
  if (name.drive() != '\0') failRun("No drive letters on this system: " + name.shown());
  std::vector<std::string> names =
      name.rooted() ? name.names() : name.from(currentDirectory()).names();
  for (const auto& each : names) {
    if (each.size() > NAME_MAX) failRun("A name too long for this system in " + name.shown());
  }
  return names;
}

posix::WalkEnd PosixHost::walk(const DosName& name) {
  return posix::walkNames(namesOf(name), true, posix::Spelling::dos);
}

SearchOutcome PosixHost::findOrdinaryFile(const DosName& name) {
  const posix::WalkEnd end = walk(name);
  SearchOutcome outcome;
  outcome.path = HostPath(end.found);
  if (end.outcome == WalkEnd::Outcome::refused) {
    outcome.problem = end.problem;
  } else if (end.outcome == WalkEnd::Outcome::reached) {
    // Absent, or a link to nowhere, is simply not there; nor is a hidden file.
    outcome.found = S_ISREG(end.info.st_mode) && !baseName(end.found).starts_with('.');
  }
  return outcome;
}

HostPath PosixHost::hostPathOf(const DosName& name) {
  // A part that cannot be looked at fails when the path is used.
  return HostPath(walk(name).found);
}

std::unique_ptr<InputFile> PosixHost::openForReading(const HostPath& path) {
  const posix::WalkEnd end = posix::walkPath(path.text());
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
  const int fd = posix::openAt(end.folder.fd(), end.name.c_str(),
                               O_RDONLY | O_NOCTTY | O_NONBLOCK | (end.jumped ? 0 : O_NOFOLLOW));
  if (fd < 0 && errno != ELOOP) failWithErrno("Cannot open", end.shown);
  auto file = fd >= 0 ? std::make_unique<PosixInputFile>(fd, end.shown) : nullptr;
  struct stat info {};
  if (!file || ::fstat(fd, &info) != 0 || info.st_dev != end.info.st_dev ||
      info.st_ino != end.info.st_ino) {
    // A link or another file put in its place meanwhile.
    failRun("Cannot open " + end.shown + ": it changed while it was being opened");
  }
  return file;
}

std::unique_ptr<ReplacementFile> PosixHost::replaceFile(const HostPath& path) {
  return posix::replacePosixFile(path.text(), umask_);
}

}  // namespace ditdahs
