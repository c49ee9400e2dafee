// What the POSIX host's files share: failures that name the file and the
// system's reason, descriptors that close themselves, and the one way a file
// is opened. Every call goes through the host's SystemCalls.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "common/failure.h"
#include "common/host.h"
#include "host/posix/posix_calls.h"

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
inline int aboveStandardDescriptors(SystemCalls& calls, int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = calls.fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int saved = errno;
  calls.close(fd);
  errno = saved;
  return moved;
}

// Every file the program opens is opened here: openat(2), close-on-exec,
// never on a standard descriptor.
inline int openAt(SystemCalls& calls, int folder, const char* name, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = calls.openat(folder, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return aboveStandardDescriptors(calls, fd);
}

// Writes all of bytes to fd with write(fd, data, size), as write(2) does it,
// again where a signal cut a write short: true when every byte went, false
// when a write failed (errno saying why) or took none.
template <typename Write>
bool writeWhole(Write&& write, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// An open descriptor and the path it was opened by, closed at the latest when
// it goes.
class Descriptor {
 public:
  explicit Descriptor(SystemCalls& calls) : calls_(&calls) {}
  Descriptor(SystemCalls& calls, int fd, std::string path)
      : calls_(&calls), fd_(fd), path_(std::move(path)) {}
  ~Descriptor() {
    if (fd_ >= 0) calls_->close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept
      : calls_(other.calls_), fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.fd_, -1), std::move(other.path_));
      calls_ = other.calls_;
    }
    return *this;
  }

  // Takes fd in place of the descriptor held, which is closed.
  void reset(int fd = -1, std::string path = {}) {
    if (fd_ >= 0) calls_->close(fd_);
    fd_ = fd;
    path_ = std::move(path);
  }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  SystemCalls& calls() const { return *calls_; }

  void close() {
    const int fd = std::exchange(fd_, -1);
    if (calls_->close(fd) != 0) failWithErrno("Cannot close", path_);
  }

 private:
  SystemCalls* calls_;
  int fd_ = -1;
  std::string path_;
};

}  // namespace ditdahs::posix

namespace ditdahs::posix {

// Calls each(name, type) for every entry of folder (a descriptor it may read,
// listed from its start; else one of its place only, O_PATH, opened anew for
// the listing), type as getdents64 gives it (DT_UNKNOWN where the file system
// does not say). False when the folder cannot be opened or listed, errno
// saying why; each may end the listing early by returning false.
template <typename Each>
bool listEntries(SystemCalls& calls, int folder, bool readable, Each&& each) {
  Descriptor listing(calls);
  if (readable) {
    if (calls.lseek(folder, 0, SEEK_SET) != 0) return false;
  } else {
    listing.reset(openAt(calls, folder, ".", O_RDONLY | O_DIRECTORY));
    if (listing.fd() < 0) return false;
    folder = listing.fd();
  }
  alignas(dirent64) char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = calls.getdents(folder, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      if (!each(static_cast<const char*>(entry->d_name), entry->d_type)) return true;
      at += entry->d_reclen;
    }
  }
}

}  // namespace ditdahs::posix
