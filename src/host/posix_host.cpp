#include "host/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/dos_path.h"
#include "settings/text.h"

namespace ditdahs {
namespace {

constexpr std::array<int, 4> kQuietSignals = {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ};

[[noreturn]] void failWithErrno(std::string_view what, std::string_view path) {
  throw RunFailure(std::string(what) + " " + std::string(path) + ": " + std::strerror(errno));
}

// Writes what the descriptor takes; the rest is dropped.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

std::string baseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string directoryName(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// The entry of directory that matches name ignoring ASCII case; the lowest in
// byte order when several do, so that the choice never depends on the order in
// which the directory lists them.
std::optional<std::string> entryIgnoringCase(const std::string& directory, std::string_view name) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view candidate(entry->d_name);
    if (sameIgnoringAsciiCase(candidate, name) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  ::closedir(dir);
  return best;
}

// An open descriptor and the path it was opened by, closed at the latest when
// it goes.
class Descriptor {
 public:
  Descriptor(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  void close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) failWithErrno("Cannot close", path_);
  }

 private:
  int fd_;
  std::string path_;
};

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, std::string path) : file_(fd, std::move(path)) {}

  std::size_t read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(file_.fd(), buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) failWithErrno("Cannot read", file_.path());
    }
  }

  void close() override { file_.close(); }

 private:
  Descriptor file_;
};

class PosixOutputFile : public OutputFile {
 public:
  PosixOutputFile(int fd, std::string path) : file_(fd, std::move(path)) {}

  void reserve(std::size_t bytes) override {
    if (bytes == 0) return;
    const int result = ::fallocate(file_.fd(), 0, 0, static_cast<off_t>(bytes));
    if (result != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINTR) {
      failWithErrno("Cannot make room for", file_.path());
    }
  }

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t put = ::write(file_.fd(), bytes.data(), bytes.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        failWithErrno("Cannot write", file_.path());
      }
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
  }

  void close() override { file_.close(); }

 private:
  Descriptor file_;
};

}  // namespace

PosixHost::PosixHost(int argc, char** argv) : umask_(::umask(0)) {
  ::umask(umask_);
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
}

PosixHost::~PosixHost() { setBreakChecking(true); }

bool PosixHost::outputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool PosixHost::inputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

void PosixHost::clearScreen() {
  const int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return;
  static constexpr char kClear[] = "\x1b[H\x1b[2J";
  [[maybe_unused]] const ssize_t ignored = ::write(tty, kClear, sizeof kClear - 1);
  ::close(tty);
}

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
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) throw RunFailure("Cannot read the clock");
  tm local{};
  if (::localtime_r(&now.tv_sec, &local) == nullptr) throw RunFailure("Cannot read the clock");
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

std::vector<std::string> PosixHost::arguments() { return arguments_; }

std::optional<std::string> PosixHost::environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string PosixHost::currentDirectory() {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.c_str();
    if (errno != ERANGE) failWithErrno("Cannot read", "the current directory");
    buffer.resize(buffer.size() * 2);
  }
}

std::string PosixHost::resolve(std::string_view dosPath) {
  const bool relative = dosPath.empty() || (dosPath.front() != '/' && dosPath.front() != '\\');
  DosPath path = parseDosPath(dosPath, relative ? currentDirectory() : std::string());
  // Exact names first; otherwise the entry that matches ignoring case. Once a
  // component is missing the rest are taken as given.
  for (std::size_t i = 0; i < path.components.size(); ++i) {
    const std::string parent = joinPath(path.components, i);
    const std::string exact = joinPath(path.components, i + 1);
    struct stat info {};
    if (::lstat(exact.c_str(), &info) == 0) continue;
    auto match = entryIgnoringCase(parent, path.components[i]);
    if (!match) break;
    path.components[i] = *match;
  }
  return joinPath(path.components, path.components.size());
}

SearchResult PosixHost::findOrdinaryFile(std::string_view dosPath, std::string& hostPath) {
  hostPath = resolve(dosPath);
  if (baseName(hostPath).starts_with('.')) return SearchResult::notFound;
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return SearchResult::notFound;
  }
  return SearchResult::found;
}

std::unique_ptr<InputFile> PosixHost::openForReading(std::string_view hostPath) {
  const std::string path(hostPath);
  // Non-blocking, so that a name swapped for a FIFO cannot hang the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) failWithErrno("Cannot open", path);
  auto file = std::make_unique<PosixInputFile>(fd, path);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    throw RunFailure("Not an ordinary file: " + path);
  }
  return file;
}

std::string PosixHost::prepareReplacement(std::string_view dosPath) {
  std::string path = resolve(dosPath);
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    // Replace what the link points at, and keep the link.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      path = real;
      std::free(real);
    }
  }
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return path;
    failWithErrno("Cannot reach", path);
  }
  if (!S_ISREG(info.st_mode)) throw RunFailure("Not an ordinary file: " + path);
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) throw RunFailure("Read-only: " + path);
  if (::access(path.c_str(), W_OK) != 0) failWithErrno("Cannot write", path);
  return path;
}

std::unique_ptr<OutputFile> PosixHost::createTemporary(std::string_view targetPath,
                                                       std::string& temporaryPath) {
  std::string pattern = directoryName(targetPath) + "/." + baseName(targetPath) + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) failWithErrno("Cannot create a file beside", targetPath);
  temporaryPath = pattern;
  auto file = std::make_unique<PosixOutputFile>(fd, pattern);
  struct stat target {};
  bool set = false;
  if (::stat(std::string(targetPath).c_str(), &target) == 0) {
    // Owner first: changing it may clear the set-id bits that fchmod then restores.
    [[maybe_unused]] const int ignored = ::fchown(fd, target.st_uid, target.st_gid);
    set = ::fchmod(fd, target.st_mode & 07777) == 0;
  } else {
    set = ::fchmod(fd, 0666 & ~umask_) == 0;
  }
  if (!set) {
    const int saved = errno;
    file.reset();
    ::unlink(pattern.c_str());
    errno = saved;
    failWithErrno("Cannot set the permissions of", pattern);
  }
  return file;
}

void PosixHost::renameFile(std::string_view from, std::string_view to) {
  const std::string source(from);
  const std::string target(to);
  // Swapping the two names is as atomic as renaming over the target, and it
  // spares the file system the forced write-out of the new file that some
  // (ext4) start when a rename replaces one; the old contents, now under the
  // temporary name, are then removed. Where the target is absent or the file
  // system cannot swap, a plain rename does.
#ifdef RENAME_EXCHANGE
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(source.c_str());  // the new page is in place whatever becomes of the old
    return;
  }
#endif
  if (::rename(source.c_str(), target.c_str()) != 0) failWithErrno("Cannot rename", from);
}

void PosixHost::removeFile(std::string_view path) {
  if (::unlink(std::string(path).c_str()) != 0) failWithErrno("Cannot remove", path);
}

}  // namespace ditdahs
