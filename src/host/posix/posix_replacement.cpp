#include "host/posix/posix_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "host/posix/posix_support.h"
#include "host/posix/posix_walk.h"

namespace ditdahs::posix {
namespace {

// Every signal that can be held: all but SIGKILL and SIGSTOP, which the
// system never lets a process hold, and the signal of a fault the program
// itself makes, which the system delivers regardless. While the new page has
// a name of its own they wait, so that none ends the run before that name is
// gone or has become the page and the folder is on the disk.
class HeldSignals {
 public:
  HeldSignals() = default;
  ~HeldSignals() { release(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  void hold() {
    if (held_) return;
    sigset_t set;
    sigfillset(&set);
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

// Temporary pages are named ".PAGE.RA.ditdahs-" and eight letters or digits,
// lower case, so that no two differ only in case on a file system that
// ignores it.
constexpr std::string_view kTemporaryMark = ".ditdahs-";
constexpr std::size_t kTemporaryLetters = 8;
constexpr std::string_view kTemporaryAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string temporaryName(const std::string& page, unsigned attempt) {
  std::uint8_t bytes[kTemporaryLetters] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No randomness yet: the process and the clock, mixed.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t mixed = (static_cast<std::uint64_t>(::getpid()) << 32) ^
                          static_cast<std::uint64_t>(now.tv_nsec) ^
                          (static_cast<std::uint64_t>(now.tv_sec) << 20) ^ attempt;
    for (auto& byte : bytes) {
      mixed = mixed * 6364136223846793005u + 1442695040888963407u;
      byte = static_cast<std::uint8_t>(mixed >> 56);
    }
  }
  std::string name = "." + page + std::string(kTemporaryMark);
  for (const auto byte : bytes) name += kTemporaryAlphabet[byte % kTemporaryAlphabet.size()];
  return name;
}

bool isTemporaryName(std::string_view name, const std::string& page) {
  if (name.size() != 1 + page.size() + kTemporaryMark.size() + kTemporaryLetters ||
      !name.starts_with('.') || name.substr(1, page.size()) != page ||
      name.substr(1 + page.size(), kTemporaryMark.size()) != kTemporaryMark) {
    return false;
  }
  return name.substr(name.size() - kTemporaryLetters).find_first_not_of(kTemporaryAlphabet) ==
         std::string_view::npos;
}

// A lock on a folder or a file, held while it lives; none where the file
// system has no locks.
class Lock {
 public:
  Lock(int fd, int how) : fd_(fd) {
    int result = 0;
    do {
      result = ::flock(fd, how);
    } while (result != 0 && errno == EINTR);
    held_ = result == 0;
  }
  ~Lock() {
    if (held_) ::flock(fd_, LOCK_UN);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// Opens an existing file without following a link and without waiting on a
// FIFO: for reading, else (a file this user may only write) for writing,
// which changes nothing.
int openExisting(int folder, const std::string& name) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  const int fd = openAt(folder, name.c_str(), O_RDONLY | kFlags);
  if (fd >= 0 || errno != EACCES) return fd;
  return openAt(folder, name.c_str(), O_WRONLY | kFlags);
}

// Removes the temporary pages of page that runs killed outright (by SIGKILL
// or a crash) left in folder. A run that is still writing one holds a lock on
// it from the moment it exists; one that is creating one holds the folder
// shared until its file is locked, so the search, which needs the folder
// exclusively, passes over nothing it should not take and waits for nobody.
void removeLeftovers(const Descriptor& folder, const std::string& page) {
  const Lock searching(folder.fd(), LOCK_EX | LOCK_NB);
  if (!searching.held()) return;  // a later run will look
  struct stat folderInfo {};
  if (::fstat(folder.fd(), &folderInfo) != 0) return;
  std::vector<std::string> found;
  const int listing = openAt(folder.fd(), ".", O_RDONLY | O_DIRECTORY);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (isTemporaryName(entry->d_name, page)) found.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const auto& name : found) {
    const int fd = openExisting(folder.fd(), name);
    if (fd < 0) continue;
    const Descriptor file(fd, name);
    struct stat info {};
    struct stat now {};
    // In a shared folder, only what this user or the folder's owner made.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (sharedFolder(folderInfo) && info.st_uid != ::geteuid() &&
         info.st_uid != folderInfo.st_uid)) {
      continue;
    }
    const Lock taken(fd, LOCK_EX | LOCK_NB);
    if (!taken.held()) continue;  // still being written
    if (::fstatat(folder.fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == info.st_dev && now.st_ino == info.st_ino) {
      ::unlinkat(folder.fd(), name.c_str(), 0);
    }
  }
}

// The new contents while they are not yet the page: an unnamed file, or one
// under a hidden name beside the page. It is locked from the moment it exists
// until it is gone or has become the page, by which other runs tell it from
// one that a killed run left behind, and its hidden name goes with it unless
// that has become the page.
class TemporaryFile {
 public:
  TemporaryFile(const Descriptor& folder, std::string page, std::string shown)
      : folder_(folder), page_(std::move(page)), shown_(std::move(shown)) {}
  ~TemporaryFile() {
    if (!name_.empty()) ::unlinkat(folder_.fd(), name_.c_str(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return file_.fd(); }
  bool named() const { return !name_.empty(); }

  // False where the file system has no unnamed files, or where one could
  // not be given a name later (that takes /proc/self/fd, or a privilege).
  bool createUnnamed(mode_t mode) {
#ifdef O_TMPFILE
    std::string shown = shown_;
    const int fd = openAt(folder_.fd(), ".", O_TMPFILE | O_WRONLY, mode);
    if (fd < 0) return false;
    file_.reset(fd, std::move(shown));
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    // (A folder deeper than PATH_MAX has no path to show there, but is there.)
    if (::readlink(link, target, sizeof target) >= 0 || errno == ENAMETOOLONG) {
      lockFile();
      return true;
    }
    file_.reset();
#else
    (void)mode;
#endif
    return false;
  }

  // A new file under a hidden name. The caller holds the folder shared.
  void createNamed(mode_t mode) {
    for (unsigned attempt = 0;; ++attempt) {
      std::string name = temporaryName(page_, attempt);
      std::string shown = shown_;
      const int fd =
          openAt(folder_.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
      if (fd >= 0) {
        // Nothing between the file's creation and these can fail.
        name_ = std::move(name);
        file_.reset(fd, std::move(shown));
        lockFile();
        return;
      }
      if (errno != EEXIST || attempt == 100) failWithErrno("Cannot create a file beside", shown_);
    }
  }

  // Gives the unnamed file the page's name: directly when there is no page
  // yet, else through a hidden name that is at once renamed over the page.
  void linkInPlace(bool pageExists) {
    if (!pageExists && linkAs(page_)) return;
    for (unsigned attempt = 0;; ++attempt) {
      std::string name = temporaryName(page_, attempt);
      if (linkAs(name)) {
        name_ = std::move(name);
        break;
      }
      if (attempt == 100) failRun("Cannot find a free name beside " + shown_);
    }
    renameInPlace();
  }

  void renameInPlace() {
    if (::renameat(folder_.fd(), name_.c_str(), folder_.fd(), page_.c_str()) != 0) {
      failWithErrno("Cannot rename the new contents to", shown_);
    }
    name_.clear();
  }

 private:
  void lockFile() {
    // A new file nobody else has open: the lock is there at once, or the
    // file system has none, and then no other run can take it either.
    ::flock(file_.fd(), LOCK_EX | LOCK_NB);
  }

  // False when the name is taken.
  bool linkAs(const std::string& name) {
    if (::linkat(file_.fd(), "", folder_.fd(), name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", file_.fd());
    if (::linkat(AT_FDCWD, link, folder_.fd(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) failWithErrno("Cannot name the new contents of", shown_);
    return false;
  }

  const Descriptor& folder_;
  std::string page_;   // the page's name in folder_
  std::string shown_;  // the page's path, for the sysop
  Descriptor file_;
  std::string name_;  // the hidden name, while the file has one
};

// The extended attributes of a file, each name with its value; none where
// the file system has none.
std::vector<std::pair<std::string, std::string>> attributesOf(int fd, const std::string& shown) {
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string names;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) return attributes;
      failWithErrno("Cannot read the attributes of", shown);
    }
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) failWithErrno("Cannot read the attributes of", shown);
  }
  for (std::size_t at = 0; at < names.size();) {
    std::string name(names.c_str() + at);
    at += name.size() + 1;
    std::string value;
    for (;;) {
      const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
      if (size < 0 && errno == ENODATA) break;  // gone meanwhile
      if (size < 0) failWithErrno("Cannot read the attribute " + name + " of", shown);
      value.resize(static_cast<std::size_t>(size));
      const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<std::size_t>(got));
        attributes.emplace_back(std::move(name), std::move(value));
        break;
      }
      if (errno != ERANGE) failWithErrno("Cannot read the attribute " + name + " of", shown);
    }
  }
  return attributes;
}

// An access ACL as the system stores it in its attribute: a version word,
// then entries of a tag, permissions (rwx as 4, 2, 1) and an id, all
// little-endian.
constexpr std::string_view kAccessAcl = "system.posix_acl_access";
constexpr unsigned kAclOwningGroup = 0x04;
constexpr unsigned kAclOthers = 0x20;
constexpr std::size_t kAclHeader = 4;
constexpr std::size_t kAclEntry = 8;

unsigned aclWord(std::string_view acl, std::size_t at) {
  return static_cast<unsigned char>(acl[at]) | (static_cast<unsigned char>(acl[at + 1]) << 8);
}

// The permissions of the entry with tag; none when there is none.
std::optional<unsigned> aclPermissions(std::string_view acl, unsigned tag) {
  for (std::size_t at = kAclHeader; at + kAclEntry <= acl.size(); at += kAclEntry) {
    if (aclWord(acl, at) == tag) return aclWord(acl, at + 2) & 7;
  }
  return std::nullopt;
}

void narrowAclPermissions(std::string& acl, unsigned tag, unsigned allowed) {
  for (std::size_t at = kAclHeader; at + kAclEntry <= acl.size(); at += kAclEntry) {
    if (aclWord(acl, at) == tag) acl[at + 2] = static_cast<char>(aclWord(acl, at + 2) & allowed);
  }
}

// An attribute the file system cannot hold, or that this user may not set,
// is not kept; any other failure is the run's.
bool keepAttribute(int fd, const std::string& name, const std::string& value,
                   const std::string& shown) {
  if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0) return true;
  if (errno == ENOTSUP || errno == EPERM || errno == EACCES) return false;
  failWithErrno("Cannot keep the attribute " + name + " of", shown);
}

// Sets the permissions of file to mode. A file system that cannot hold them
// (FAT) shows every file alike: keeping them is impossible, not a failure, as
// long as the file gives nobody more than mode does.
void setPermissions(int file, mode_t mode, const std::string& shown) {
  if (::fchmod(file, mode) == 0) return;
  const int reason = errno;
  struct stat info {};
  if ((reason == EPERM || reason == ENOSYS || reason == ENOTSUP) && ::fstat(file, &info) == 0 &&
      (info.st_mode & 0777 & ~mode) == 0) {
    return;
  }
  errno = reason;
  failWithErrno("Cannot set the permissions of", shown);
}

// Gives the new file, created with no permissions at all, the old page's
// owner and group, its ACL, its permissions and its other extended
// attributes, each where the system allows, and nobody more access than the
// old page gave. Owner first: changing it may clear the set-id bits that
// fchmod then puts back; the ACL before the permissions, which then agree
// with it; the other attributes last, as some need the file writable.
void keepAccess(int file, int old, const std::string& shown) {
  struct stat oldInfo {};
  if (::fstat(old, &oldInfo) != 0) failWithErrno("Cannot reach", shown);
  [[maybe_unused]] int ignored = ::fchown(file, oldInfo.st_uid, static_cast<gid_t>(-1));
  ignored = ::fchown(file, static_cast<uid_t>(-1), oldInfo.st_gid);
  struct stat info {};
  if (::fstat(file, &info) != 0) failWithErrno("Cannot reach the new contents of", shown);
  // A group that could not be kept gets no more than everybody had.
  const bool groupKept = info.st_gid == oldInfo.st_gid;
  const unsigned others = oldInfo.st_mode & 7;

  auto attributes = attributesOf(old, shown);
  std::optional<std::string> oldAcl;
  bool aclKept = false;
  for (const auto& [name, value] : attributes) {
    if (name != kAccessAcl) continue;
    oldAcl = value;
    std::string acl = value;
    if (!groupKept) {
      narrowAclPermissions(acl, kAclOwningGroup, aclPermissions(acl, kAclOthers).value_or(0));
    }
    aclKept = keepAttribute(file, name, acl, shown);
  }
  mode_t mode = oldInfo.st_mode & 07777;
  if (!aclKept) {
    // None inherited from the folder's default ACL either. Without the ACL
    // the group's permissions, which with one were its mask, are those its
    // owning group had.
    ignored = ::fremovexattr(file, std::string(kAccessAcl).c_str());
    unsigned group = (mode >> 3) & 7;
    if (oldAcl) group &= aclPermissions(*oldAcl, kAclOwningGroup).value_or(0);
    if (!groupKept) group &= others;
    mode = (mode & ~static_cast<mode_t>(070)) | static_cast<mode_t>(group << 3);
  }
  setPermissions(file, mode, shown);
  for (const auto& [name, value] : attributes) {
    if (name != kAccessAcl) keepAttribute(file, name, value, shown);
  }
}

constexpr std::size_t kGathered = 64 * 1024;

class PosixReplacementFile : public ReplacementFile {
 public:
  PosixReplacementFile(PlaceOfFile place, mode_t umask);
  PosixReplacementFile(const PosixReplacementFile&) = delete;
  PosixReplacementFile& operator=(const PosixReplacementFile&) = delete;

  void reserve(std::size_t bytes) override;
  void write(std::string_view bytes) override;
  void commit() override;

 private:
  void flush();
  void writeOut(std::string_view bytes);

  std::string path_;  // the file replaced
  std::string name_;  // its name in folder_
  bool existed_ = false;
  Descriptor folder_;
  // Declared after the folder and before the file, so that the file is
  // gone before signals are let through and the folder is closed.
  HeldSignals signals_;
  TemporaryFile file_;
  std::string pending_;  // written, not yet handed to the system
};

PosixReplacementFile::PosixReplacementFile(PlaceOfFile place, mode_t umask)
    : path_(std::move(place.path)),
      name_(std::move(place.name)),
      existed_(place.exists),
      folder_(std::move(place.folder)),
      file_(folder_, name_, path_) {
  removeLeftovers(folder_, name_);
  Descriptor oldPage;
  if (existed_) {
    const int oldFd = openExisting(folder_.fd(), name_);
    if (oldFd < 0) failWithErrno("Cannot open", path_);
    oldPage.reset(oldFd, path_);
  }
  // A first page gets the permissions any new file gets. Over an old page
  // the new file is its writer's alone (so that a later run of this user can
  // still open and remove it should this one be killed now), and takes the
  // old page's once it has its owner and its ACL.
  const mode_t mode = existed_ ? 0600 : (0666 & ~umask);
  if (!file_.createUnnamed(mode)) {
    // No other run searches the folder for leftovers while this one creates
    // its file and locks it.
    const Lock creating(folder_.fd(), LOCK_SH);
    signals_.hold();
    file_.createNamed(mode);
  }
  if (existed_) keepAccess(file_.fd(), oldPage.fd(), path_);
  pending_.reserve(kGathered);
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

void PosixReplacementFile::commit() {
  flush();
  // The bytes reach the disk before the name does.
  if (::fdatasync(file_.fd()) != 0) failWithErrno("Cannot write", path_);
  signals_.hold();
  if (file_.named()) {
    file_.renameInPlace();
  } else {
    file_.linkInPlace(existed_);
  }
  // From here the new page is in place, and a failure says so.
  if (::fsync(folder_.fd()) != 0 && errno != EINVAL) {
    failRun(systemReason("Cannot write the folder", folder_.path()) + " (the new page " + path_ +
            " is in place but may not survive a crash)");
  }
  signals_.release();
}

}  // namespace

PlaceOfFile followLinks(const std::string& path) {
  const WalkEnd end = walkPath(path);
  if (end.outcome == WalkEnd::Outcome::refused) failRun(end.problem);
  if (end.outcome == WalkEnd::Outcome::noFolder) {
    errno = end.error;
    failWithErrno("Cannot reach", end.shown);
  }
  PlaceOfFile place;
  place.path = end.shown;
  if (end.outcome == WalkEnd::Outcome::reached) {
    if (!S_ISREG(end.info.st_mode)) {
      failRun("Not an ordinary file: " + end.shown + " (" + kindOf(end.info.st_mode) + ")");
    }
    if (end.jumped) {
      failRun("Not replacing " + end.shown + ": a link to an open file, not to a name in a folder");
    }
    if ((end.info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) failRun("Read-only: " + end.shown);
    if (::faccessat(end.folder.fd(), end.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) !=
        0) {
      failWithErrno("Cannot write", end.shown);
    }
    place.exists = true;
  }
  const std::string folder = directoryName(end.shown);
  place.folder.reset(openAt(end.folder.fd(), ".", O_RDONLY | O_DIRECTORY), folder);
  if (place.folder.fd() < 0) failWithErrno("Cannot open the folder", folder);
  place.name = end.name;
  return place;
}

std::unique_ptr<ReplacementFile> replacePosixFile(const std::string& path, mode_t umask) {
  return std::make_unique<PosixReplacementFile>(followLinks(path), umask);
}

}  // namespace ditdahs::posix
