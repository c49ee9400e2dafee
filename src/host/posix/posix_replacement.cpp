#include "host/posix/posix_replacement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>

#include "common/failure.h"
#include "host/posix/posix_support.h"

namespace ditdahs::posix {
namespace {

// The signals that end a process unless it handles them. While a named
// temporary file exists they wait, so that none ends the run before the file
// is gone or has become the page.
constexpr std::array<int, 11> kTerminatingSignals = {SIGHUP,  SIGINT,  SIGQUIT,  SIGTERM,
                                                     SIGALRM, SIGUSR1, SIGUSR2,  SIGXCPU,
                                                     SIGPIPE, SIGPROF, SIGVTALRM};

class HeldSignals {
 public:
  HeldSignals() = default;
  ~HeldSignals() { release(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  void hold() {
    if (held_) return;
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kTerminatingSignals) sigaddset(&set, signal);
    held_ = ::sigprocmask(SIG_BLOCK, &set, &saved_) == 0;
  }

  // A signal that came meanwhile takes effect now.
  void release() {
    if (!held_) return;
    held_ = false;
    ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }

 private:
  bool held_ = false;
  sigset_t saved_{};
};

bool sharedFolder(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// A name for a hidden file beside the page that is not there yet.
std::string temporaryName(const std::string& name, int attempt) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%lx%lx%x", static_cast<unsigned long>(::getpid()),
                static_cast<unsigned long>(now.tv_nsec), static_cast<unsigned>(attempt));
  return "." + name + suffix;
}

constexpr std::size_t kGathered = 64 * 1024;

class PosixReplacementFile : public ReplacementFile {
 public:
  PosixReplacementFile(const std::string& path, mode_t umask);
  ~PosixReplacementFile() override;
  PosixReplacementFile(const PosixReplacementFile&) = delete;
  PosixReplacementFile& operator=(const PosixReplacementFile&) = delete;

  void reserve(std::size_t bytes) override;
  void write(std::string_view bytes) override;
  void commit() override;

 private:
  bool openUnnamed();
  void openNamed();
  void takeOwnerAndMode(const struct stat* old, mode_t umask);
  void linkInPlace();
  void renameInPlace();
  void flush();
  void writeOut(std::string_view bytes);

  std::string path_;  // the file replaced
  std::string name_;  // its name in folder_
  bool existed_ = false;
  Descriptor folder_;
  Descriptor file_;
  std::string temporary_;  // the named temporary file, if one is used
  HeldSignals signals_;
  std::string pending_;  // written, not yet handed to the system
  bool committed_ = false;
};

PosixReplacementFile::PosixReplacementFile(const std::string& path, mode_t umask)
    : path_(path), name_(baseName(path)) {
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) {
    existed_ = true;
    if (!S_ISREG(old.st_mode)) failRun("Not an ordinary file: " + path);
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) failRun("Read-only: " + path);
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      failWithErrno("Cannot write", path);
    }
  } else if (errno != ENOENT) {
    failWithErrno("Cannot reach", path);
  }
  const std::string folder = directoryName(path);
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) failWithErrno("Cannot open the folder", folder);
  folder_.reset(folderFd, folder);
  if (!openUnnamed()) openNamed();
  takeOwnerAndMode(existed_ ? &old : nullptr, umask);
  pending_.reserve(kGathered);
}

PosixReplacementFile::~PosixReplacementFile() {
  if (!committed_ && !temporary_.empty()) ::unlinkat(folder_.fd(), temporary_.c_str(), 0);
  // An unnamed file vanishes with its descriptor.
}

bool PosixReplacementFile::openUnnamed() {
#ifdef O_TMPFILE
  const int fd = ::openat(folder_.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  file_.reset(fd, path_);
  // It can be given a name only through /proc/self/fd, or with a privilege.
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  if (::readlink(link, target, sizeof target) >= 0) return true;
  file_.reset();
#endif
  return false;
}

void PosixReplacementFile::openNamed() {
  signals_.hold();
  std::string pattern = folder_.path() + "/." + name_ + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) failWithErrno("Cannot create a file beside", path_);
  temporary_ = baseName(pattern);
  file_.reset(fd, pattern);
}

void PosixReplacementFile::takeOwnerAndMode(const struct stat* old, mode_t umask) {
  if (old != nullptr) {
    // The owner where this user may give it, and the group apart from it, so
    // that a page the nodes of one group share stays theirs. Owner first:
    // changing it may clear the set-id bits that fchmod then puts back.
    [[maybe_unused]] int ignored = ::fchown(file_.fd(), old->st_uid, static_cast<gid_t>(-1));
    ignored = ::fchown(file_.fd(), static_cast<uid_t>(-1), old->st_gid);
  }
  const mode_t mode = old != nullptr ? (old->st_mode & 07777) : (0666 & ~umask);
  if (::fchmod(file_.fd(), mode) != 0) failWithErrno("Cannot set the permissions of", path_);
}

void PosixReplacementFile::reserve(std::size_t bytes) {
  if (bytes == 0) return;
  // The visible size stays as it is: a crash must not leave a page of the
  // right length that holds nothing.
  if (::fallocate(file_.fd(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS && errno != EINTR) {
    failWithErrno("Cannot make room for", path_);
  }
}

void PosixReplacementFile::write(std::string_view bytes) {
  // Small writes are gathered into large ones.
  if (pending_.size() + bytes.size() <= kGathered) {
    pending_.append(bytes);
    return;
  }
  flush();
  if (bytes.size() < kGathered) {
    pending_.append(bytes);
    return;
  }
  writeOut(bytes);
}

void PosixReplacementFile::flush() {
  writeOut(pending_);
  pending_.clear();
}

void PosixReplacementFile::writeOut(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(file_.fd(), bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      failWithErrno("Cannot write", path_);
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// Gives the unnamed file its name: the page's own when there is none yet,
// else a hidden one that is at once renamed over the page.
void PosixReplacementFile::linkInPlace() {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", file_.fd());
  auto linkAs = [&](const std::string& name) {
    if (::linkat(file_.fd(), "", folder_.fd(), name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    if (::linkat(AT_FDCWD, link, folder_.fd(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) failWithErrno("Cannot name the new contents of", path_);
    return false;
  };
  signals_.hold();
  if (!existed_ && linkAs(name_)) return;
  for (int attempt = 0;; ++attempt) {
    std::string name = temporaryName(name_, attempt);
    if (linkAs(name)) {
      temporary_ = std::move(name);
      break;
    }
    if (attempt == 100) failRun("Cannot find a free name beside " + path_);
  }
  renameInPlace();
}

void PosixReplacementFile::renameInPlace() {
  if (::renameat(folder_.fd(), temporary_.c_str(), folder_.fd(), name_.c_str()) != 0) {
    failWithErrno("Cannot rename the new contents to", path_);
  }
}

void PosixReplacementFile::commit() {
  flush();
  // The bytes reach the disk before the name does.
  if (::fdatasync(file_.fd()) != 0) failWithErrno("Cannot write", path_);
  if (temporary_.empty()) {
    linkInPlace();
  } else {
    renameInPlace();
  }
  committed_ = true;
  signals_.release();
  if (::fsync(folder_.fd()) != 0 && errno != EINVAL) {
    failWithErrno("Cannot write the folder", folder_.path());
  }
}

}  // namespace

std::string followLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno == ENOENT) return current;  // created where the last link points
      failWithErrno("Cannot reach", current);
    }
    if (!S_ISLNK(info.st_mode)) return current;
    if (hops == 40) {
      errno = ELOOP;
      failWithErrno("Cannot reach", path);
    }
    const std::string folder = directoryName(current);
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0) failWithErrno("Cannot reach", folder);
    if (sharedFolder(folderInfo) && info.st_uid != ::geteuid() &&
        info.st_uid != folderInfo.st_uid) {
      failRun("Not following " + current + ": a link that another user made in a shared folder");
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), target, sizeof target - 1);
    if (length < 0) failWithErrno("Cannot read the link", current);
    const std::string_view to(target, static_cast<std::size_t>(length));
    current = to.starts_with('/') ? std::string(to) : folder + "/" + std::string(to);
  }
}

std::unique_ptr<ReplacementFile> replacePosixFile(const std::string& path, mode_t umask) {
  return std::make_unique<PosixReplacementFile>(followLinks(path), umask);
}

}  // namespace ditdahs::posix
