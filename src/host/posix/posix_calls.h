// Every system call the POSIX host makes, in one table: a test derives from
// it and fails the N-th call of any kind with any errno, in the process
// itself, as the DOS host's file_service does for DOS, or replaces a call to
// change what it returns (a name that collides, a short write, a file that
// changed). Only the last resorts of posix_host.h (reserveStack,
// endOutsideTheReport), which run before a host is made or when none can be
// trusted, make their few calls directly.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace ditdahs::posix {

// The kinds of call that may fail. A few calls cannot fail at all (geteuid,
// getpid, umask) and have no kind.
enum class Call {
  openat,
  close,
  read,
  write,
  fstat,
  fstatat,
  fstatfs,
  fcntl,
  ioctl,
  getdents,
  lseek,
  flock,
  fchown,
  fchmod,
  flistxattr,
  fgetxattr,
  fsetxattr,
  fremovexattr,
  linkat,
  renameat,
  unlinkat,
  fsync,
  fdatasync,
  fallocate,
  readlinkat,
  faccessat,
  getrandom,
  getcwd,
  sigaction,
  sigprocmask,
  isatty,
  tcgetattr,
  tcsetattr,
  clockGettime,
  localtime,
};

inline constexpr std::size_t kCallKinds = static_cast<std::size_t>(Call::localtime) + 1;

// The name of a kind, as its system call is called.
inline const char* callName(Call call) {
  constexpr const char* kNames[kCallKinds] = {
      "openat",     "close",     "read",       "write",         "fstat",      "fstatat",
      "fstatfs",    "fcntl",     "ioctl",      "getdents64",    "lseek",      "flock",
      "fchown",     "fchmod",    "flistxattr", "fgetxattr",     "fsetxattr",  "fremovexattr",
      "linkat",     "renameat",  "unlinkat",   "fsync",         "fdatasync",  "fallocate",
      "readlinkat", "faccessat", "getrandom",  "getcwd",        "sigaction",  "sigprocmask",
      "isatty",     "tcgetattr", "tcsetattr",  "clock_gettime", "localtime_r"};
  return kNames[static_cast<std::size_t>(call)];
}

// The real calls. Each returns what the system call returns and sets errno
// as it does; fault() decides first whether it is made at all. A test's own
// table may override a call, make the real one and change what it returns.
class SystemCalls {
 public:
  SystemCalls() = default;
  virtual ~SystemCalls() = default;
  SystemCalls(const SystemCalls&) = delete;
  SystemCalls& operator=(const SystemCalls&) = delete;

  virtual int openat(int folder, const char* name, int flags, mode_t mode = 0) {
    return failed(Call::openat) ? -1 : ::openat(folder, name, flags, mode);
  }
  virtual int close(int fd) { return failed(Call::close) ? -1 : ::close(fd); }
  virtual ssize_t read(int fd, void* buffer, std::size_t size) {
    return failed(Call::read) ? -1 : ::read(fd, buffer, size);
  }
  virtual ssize_t write(int fd, const void* bytes, std::size_t size) {
    return failed(Call::write) ? -1 : ::write(fd, bytes, size);
  }
  virtual int fstat(int fd, struct stat* info) {
    return failed(Call::fstat) ? -1 : ::fstat(fd, info);
  }
  virtual int fstatat(int folder, const char* name, struct stat* info, int flags) {
    return failed(Call::fstatat) ? -1 : ::fstatat(folder, name, info, flags);
  }
  virtual int fstatfs(int fd, struct statfs* info) {
    return failed(Call::fstatfs) ? -1 : ::fstatfs(fd, info);
  }
  virtual int fcntl(int fd, int command, int argument = 0) {
    return failed(Call::fcntl) ? -1 : ::fcntl(fd, command, argument);
  }
  virtual int ioctl(int fd, unsigned long request, void* argument) {
    return failed(Call::ioctl) ? -1 : ::ioctl(fd, request, argument);
  }
  virtual ssize_t getdents(int fd, void* buffer, std::size_t size) {
    return failed(Call::getdents) ? -1 : ::getdents64(fd, buffer, size);
  }
  virtual off_t lseek(int fd, off_t offset, int whence) {
    return failed(Call::lseek) ? -1 : ::lseek(fd, offset, whence);
  }
  virtual int flock(int fd, int how) { return failed(Call::flock) ? -1 : ::flock(fd, how); }
  virtual int fchown(int fd, uid_t owner, gid_t group) {
    return failed(Call::fchown) ? -1 : ::fchown(fd, owner, group);
  }
  virtual int fchmod(int fd, mode_t mode) { return failed(Call::fchmod) ? -1 : ::fchmod(fd, mode); }
  virtual ssize_t flistxattr(int fd, char* names, std::size_t size) {
    return failed(Call::flistxattr) ? -1 : ::flistxattr(fd, names, size);
  }
  virtual ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size) {
    return failed(Call::fgetxattr) ? -1 : ::fgetxattr(fd, name, value, size);
  }
  virtual int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
    return failed(Call::fsetxattr) ? -1 : ::fsetxattr(fd, name, value, size, flags);
  }
  virtual int fremovexattr(int fd, const char* name) {
    return failed(Call::fremovexattr) ? -1 : ::fremovexattr(fd, name);
  }
  virtual int linkat(int from, const char* name, int to, const char* newName, int flags) {
    return failed(Call::linkat) ? -1 : ::linkat(from, name, to, newName, flags);
  }
  virtual int renameat(int from, const char* name, int to, const char* newName) {
    return failed(Call::renameat) ? -1 : ::renameat(from, name, to, newName);
  }
  virtual int unlinkat(int folder, const char* name, int flags) {
    return failed(Call::unlinkat) ? -1 : ::unlinkat(folder, name, flags);
  }
  virtual int fsync(int fd) { return failed(Call::fsync) ? -1 : ::fsync(fd); }
  virtual int fdatasync(int fd) { return failed(Call::fdatasync) ? -1 : ::fdatasync(fd); }
  virtual int fallocate(int fd, int how, off_t offset, off_t length) {
    return failed(Call::fallocate) ? -1 : ::fallocate(fd, how, offset, length);
  }
  virtual ssize_t readlinkat(int folder, const char* name, char* text, std::size_t size) {
    return failed(Call::readlinkat) ? -1 : ::readlinkat(folder, name, text, size);
  }
  virtual int faccessat(int folder, const char* name, int how, int flags) {
    return failed(Call::faccessat) ? -1 : ::faccessat(folder, name, how, flags);
  }
  virtual ssize_t getrandom(void* bytes, std::size_t size, unsigned flags) {
    return failed(Call::getrandom) ? -1 : ::getrandom(bytes, size, flags);
  }
  virtual char* getcwd(char* path, std::size_t size) {
    return failed(Call::getcwd) ? nullptr : ::getcwd(path, size);
  }
  virtual int sigaction(int signal, const struct sigaction* action, struct sigaction* saved) {
    return failed(Call::sigaction) ? -1 : ::sigaction(signal, action, saved);
  }
  virtual int sigprocmask(int how, const sigset_t* set, sigset_t* saved) {
    return failed(Call::sigprocmask) ? -1 : ::sigprocmask(how, set, saved);
  }
  virtual int isatty(int fd) { return failed(Call::isatty) ? 0 : ::isatty(fd); }
  virtual int tcgetattr(int fd, termios* settings) {
    return failed(Call::tcgetattr) ? -1 : ::tcgetattr(fd, settings);
  }
  virtual int tcsetattr(int fd, int when, const termios* settings) {
    return failed(Call::tcsetattr) ? -1 : ::tcsetattr(fd, when, settings);
  }
  virtual int clockGettime(clockid_t clock, timespec* now) {
    return failed(Call::clockGettime) ? -1 : ::clock_gettime(clock, now);
  }
  virtual tm* localtime(const time_t* time, tm* local) {
    return failed(Call::localtime) ? nullptr : ::localtime_r(time, local);
  }
  // These cannot fail.
  uid_t geteuid() { return ::geteuid(); }
  pid_t getpid() { return ::getpid(); }
  mode_t umask(mode_t mask) { return ::umask(mask); }

 protected:
  // 0 to make the call; else it is not made, and fails with this errno.
  virtual int fault(Call) { return 0; }

 private:
  bool failed(Call call) {
    const int error = fault(call);
    if (error == 0) return false;
    errno = error;
    return true;
  }
};

}  // namespace ditdahs::posix
