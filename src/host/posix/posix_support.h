// What the POSIX host's files share: failures that name the file and the
// system's reason, descriptors that close themselves, and the one way a file
// is opened.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "common/failure.h"
#include "common/host.h"

namespace ditdahs::posix {

// "Cannot write /bbs/PAGE.RA: No space left on device", from errno.
inline std::string systemReason(std::string_view what, std::string_view path) {
  return std::string(what) + " " + std::string(path) + ": " + std::strerror(errno);
}

[[noreturn]] inline void failWithErrno(std::string_view what, std::string_view path) {
  failRun(systemReason(what, path));
}

// The part of path after its last "/".
inline std::string baseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The part of path before its last "/": "." for a bare name, "/" at the root.
inline std::string directoryName(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// fd, or when it is one of the standard descriptors 0, 1 and 2 (which a
// closed one would give), a copy of it above them, the original closed: so
// that no file the program opens can take the place of standard input, output
// or error, and the report never lands in a page. -1 when fd is, or when no
// copy can be made (errno says why).
inline int aboveStandardDescriptors(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return moved;
}

// Every file the program opens is opened here: openat(2), close-on-exec,
// never on a standard descriptor.
inline int openAt(int folder, const char* name, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return aboveStandardDescriptors(fd);
}

// An open descriptor and the path it was opened by, closed at the latest when
// it goes.
class Descriptor {
 public:
  Descriptor() = default;
  Descriptor(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.fd_, -1), std::move(other.path_));
    }
    return *this;
  }

  // Takes fd in place of the descriptor held, which is closed.
  void reset(int fd = -1, std::string path = {}) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    path_ = std::move(path);
  }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  void close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) failWithErrno("Cannot close", path_);
  }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace ditdahs::posix
