// What the POSIX host's files share: failures that name the file and the
// system's reason, and descriptors that close themselves.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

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
