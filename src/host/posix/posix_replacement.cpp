#include "host/posix/posix_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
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
#include "common/leftovers.h"
#include "common/text.h"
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
  explicit HeldSignals(SystemCalls& calls) : calls_(calls) {}
  ~HeldSignals() { release(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  void hold(const std::string& shown) {
    if (held_) return;
    sigset_t set;
    sigfillset(&set);
    if (calls_.sigprocmask(SIG_BLOCK, &set, &saved_) != 0) {
      failWithErrno("Cannot hold the signals while replacing", shown);
    }
    held_ = true;
  }

  // A signal that came meanwhile takes effect now.
  void release() {
    if (!held_) return;
    held_ = false;
    calls_.sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }

 private:
  SystemCalls& calls_;
  bool held_ = false;
  sigset_t saved_{};
};

// A umask that takes the writer's own reading or writing away, set aside
// while the new file is made (the process has no other thread), so that the
// file is its writer's to open from the start.
class UmaskAside {
 public:
  UmaskAside(SystemCalls& calls, mode_t umask) : calls_(calls), umask_(umask) {
    if ((umask_ & 0600) != 0) calls_.umask(umask_ & ~static_cast<mode_t>(0600));
  }
  ~UmaskAside() {
    if ((umask_ & 0600) != 0) calls_.umask(umask_);
  }
  UmaskAside(const UmaskAside&) = delete;
  UmaskAside& operator=(const UmaskAside&) = delete;

 private:
  SystemCalls& calls_;
  mode_t umask_;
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
constexpr unsigned kMostAttempts = 100;

std::string temporaryName(SystemCalls& calls, const std::string& page, unsigned attempt) {
  std::uint8_t bytes[kTemporaryLetters] = {};
  if (calls.getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No randomness yet: the process and the clock, mixed.
    timespec now{};
    calls.clockGettime(CLOCK_REALTIME, &now);
    std::uint64_t mixed = (static_cast<std::uint64_t>(calls.getpid()) << 32) ^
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

// Whether name is one that a run gave the new contents of page, whatever the
// letter case of the page's name then: the page may have been renamed since
// (page.ra to PAGE.RA), or be gone, and a run now names it as it finds it.
bool isTemporaryName(std::string_view name, const std::string& page) {
  if (name.size() != 1 + page.size() + kTemporaryMark.size() + kTemporaryLetters ||
      !name.starts_with('.') || !sameIgnoringAsciiCase(name.substr(1, page.size()), page) ||
      name.substr(1 + page.size(), kTemporaryMark.size()) != kTemporaryMark) {
    return false;
  }
  return name.substr(name.size() - kTemporaryLetters).find_first_not_of(kTemporaryAlphabet) ==
         std::string_view::npos;
}

// What flock(2) says where the file system keeps no locks.
bool noLocksHere(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

// Locks fd exclusively without waiting: true when it is this process's now
// (or the file system keeps no locks, and then nobody's is); false when
// another process holds it; failing through failRun on any other error.
bool lockAtOnce(SystemCalls& calls, int fd, const std::string& shown) {
  for (;;) {
    if (calls.flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    if (noLocksHere(errno)) return true;
    failWithErrno("Cannot lock the new contents of", shown);
  }
}

// Opens an existing file without following a link and without waiting on a
// FIFO: for reading, else (a file this user may only write) for writing,
// which changes nothing.
int openExisting(SystemCalls& calls, int folder, const std::string& name) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  const int fd = openAt(calls, folder, name.c_str(), O_RDONLY | kFlags);
  if (fd >= 0 || errno != EACCES) return fd;
  return openAt(calls, folder, name.c_str(), O_WRONLY | kFlags);
}

// Whether name in folder is still the file that info describes.
bool stillNamed(SystemCalls& calls, int folder, const std::string& name, const struct stat& info,
                bool& failed) {
  struct stat now {};
  if (calls.fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    failed = errno != ENOENT;
    return false;
  }
  failed = false;
  return now.st_dev == info.st_dev && now.st_ino == info.st_ino;
}

// Whether a file last changed at modified may still be a live run's by its
// age, the clock reading now: within kLeftoverSeconds of it, on either side
// (another machine's clock may run ahead). A time further ahead counts as
// old.
bool youngerThanALeftover(const timespec& modified, const timespec& now) {
  // (The clock's own seconds are far from the ends of their range.)
  if (modified.tv_sec > now.tv_sec + kLeftoverSeconds ||
      modified.tv_sec < now.tv_sec - kLeftoverSeconds) {
    return false;
  }
  constexpr long long kBillion = 1'000'000'000;
  const long long apart =
      (now.tv_sec - modified.tv_sec) * kBillion + now.tv_nsec - modified.tv_nsec;
  return apart < kLeftoverSeconds * kBillion && apart > -kLeftoverSeconds * kBillion;
}

// Whether the file open at fd begins as the new contents of a run begin,
// mark, as far as it holds any bytes: a run killed before its first write
// leaves none. False also when it cannot be read.
bool beginsWith(SystemCalls& calls, int fd, std::string_view mark) {
  char bytes[64];
  const std::size_t wanted = mark.size() < sizeof bytes ? mark.size() : sizeof bytes;
  std::size_t got = 0;
  while (got < wanted) {
    const ssize_t read = calls.read(fd, bytes + got, wanted - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return false;
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  return mark.substr(0, got) == std::string_view(bytes, got);
}

// Removes the temporary pages of page that runs killed outright (by SIGKILL
// or a crash) left in folder (one open for reading), acting only on proof
// that a file is a leftover: its name, an ordinary file that begins with
// mark as the new contents do, and no live run's.
// A run holds a lock on its own from the moment it is there under its name,
// and makes sure it is still there once it is locked; but a lock shows life
// only to the runs that share it, and a run through another view of the
// folder (a second mount of it, a network file system whose locks stay on
// each client) holds one that this run cannot see. So a file is removed
// only when it is older than kLeftoverSeconds by its modification time (a
// live run's is as old as its last write), can be locked here, and is still
// named so once it is. Nothing here waits, and whatever cannot be done or
// told is left for a later run: a file that this user may not open, one
// another holds, one too young, a clock or a folder that cannot be read.
void removeLeftovers(SystemCalls& calls, int folder, const std::string& page,
                     std::string_view mark) {
  struct stat folderInfo {};
  if (calls.fstat(folder, &folderInfo) != 0) return;
  std::vector<std::string> found;
  if (!listEntries(calls, folder, true, [&](const char* name, unsigned char type) {
        if ((type == DT_REG || type == DT_UNKNOWN) && isTemporaryName(name, page)) {
          found.emplace_back(name);
        }
        return true;
      })) {
    return;
  }
  timespec now{};
  if (found.empty() || calls.clockGettime(CLOCK_REALTIME, &now) != 0) return;
  for (const auto& name : found) {
    const Descriptor file(calls, openExisting(calls, folder, name), name);
    struct stat info {};
    // In a shared folder, only what this user or the folder's owner made.
    if (file.fd() < 0 || calls.fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode) ||
        youngerThanALeftover(info.st_mtim, now) ||
        (sharedFolder(folderInfo) && info.st_uid != calls.geteuid() &&
         info.st_uid != folderInfo.st_uid)) {
      continue;
    }
    if (calls.flock(file.fd(), LOCK_EX | LOCK_NB) != 0) continue;  // still being written
    bool failed = false;
    if (stillNamed(calls, folder, name, info, failed) && beginsWith(calls, file.fd(), mark)) {
      calls.unlinkat(folder, name.c_str(), 0);
    }
  }
}

// The new contents while they are not yet the page: an unnamed file, or one
// under a hidden name beside the page. It is locked from the moment it is
// there under a name until it is gone or has become the page, by which other
// runs tell it from one that a killed run left behind, and its hidden name
// goes with it unless that has become the page.
class TemporaryFile {
 public:
  TemporaryFile(SystemCalls& calls, int folder, std::string page, std::string shown)
      : calls_(calls),
        folder_(folder),
        page_(std::move(page)),
        shown_(std::move(shown)),
        file_(calls) {}
  ~TemporaryFile() {
    if (!name_.empty()) calls_.unlinkat(folder_, name_.c_str(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return file_.fd(); }
  bool named() const { return !name_.empty(); }

  // False where the file system has no unnamed files, or where one could
  // not be given a name later: from its descriptor where the kernel lets
  // this process, else through /proc/self/fd.
  bool createUnnamed(mode_t mode) {
#ifdef O_TMPFILE
    const int fd = openAt(calls_, folder_, ".", O_TMPFILE | O_WRONLY, mode);
    if (fd < 0) return false;
    file_.reset(fd, shown_);
    // Nobody else has it open: the lock is there at once.
    if (!lockAtOnce(calls_, fd, shown_)) failRun("Cannot lock the new contents of " + shown_);
    if (nameableByDescriptor(fd)) return true;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    // (A folder deeper than PATH_MAX has no path to show there, but is there.)
    if (calls_.readlinkat(AT_FDCWD, link, target, sizeof target) >= 0 || errno == ENAMETOOLONG) {
      return true;
    }
    file_.reset();
#else
    (void)mode;
#endif
    return false;
  }

  // A new file under a hidden name, locked, and still there once it is: a
  // run that swept it away before the lock was taken makes this one try
  // another name.
  void createNamed(mode_t mode) {
    for (unsigned attempt = 0; attempt < kMostAttempts; ++attempt) {
      std::string name = temporaryName(calls_, page_, attempt);
      const int fd =
          openAt(calls_, folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        failWithErrno("Cannot create a file beside", shown_);
      }
      Descriptor file(calls_, fd, shown_);
      struct stat info {};
      if (calls_.fstat(fd, &info) != 0) failWithErrno("Cannot reach the new contents of", shown_);
      if (!lockAtOnce(calls_, fd, shown_)) continue;  // being swept away
      bool failed = false;
      if (stillNamed(calls_, folder_, name, info, failed)) {
        name_ = std::move(name);
        file_ = std::move(file);
        return;
      }
      if (failed) failWithErrno("Cannot reach the new contents of", shown_);
    }
    failRun("Cannot find a free name beside " + shown_);
  }

  // Gives the unnamed file the page's name: directly when there is no page,
  // else through a hidden name that is at once renamed over the page. False
  // when a page took the name meanwhile where there was none.
  bool linkInPlace(bool pageExists) {
    if (!pageExists) return linkAs(page_);
    for (unsigned attempt = 0;; ++attempt) {
      std::string name = temporaryName(calls_, page_, attempt);
      if (linkAs(name)) {
        name_ = std::move(name);
        break;
      }
      if (attempt == kMostAttempts) failRun("Cannot find a free name beside " + shown_);
    }
    renameInPlace();
    return true;
  }

  void renameInPlace() {
    if (calls_.renameat(folder_, name_.c_str(), folder_, page_.c_str()) != 0) {
      failWithErrno("Cannot rename the new contents to", shown_);
    }
    name_.clear();
  }

 private:
  // Whether the kernel lets this process link the file from its descriptor
  // alone (a privilege does, or having opened it, where the kernel allows
  // that). Asked with a link into the file itself, which makes nothing: the
  // kernel refuses the descriptor with ENOENT, or takes it and then finds
  // that a file is no folder.
  bool nameableByDescriptor(int fd) {
    return calls_.linkat(fd, "", fd, "new", AT_EMPTY_PATH) != 0 && errno == ENOTDIR;
  }

  // False when the name is taken.
  bool linkAs(const std::string& name) {
    if (calls_.linkat(file_.fd(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", file_.fd());
    if (calls_.linkat(AT_FDCWD, link, folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) failWithErrno("Cannot name the new contents of", shown_);
    return false;
  }

  SystemCalls& calls_;
  int folder_;
  std::string page_;   // the page's name in folder_
  std::string shown_;  // the page's path, for the sysop
  Descriptor file_;
  std::string name_;  // the hidden name, while the file has one
};

// Fills buffer through fill(room, size), a call that fails with ERANGE when
// the room is too small and tells the size it needs when it has none, the
// buffer grown to that and the call made again until what it gives fits.
// False when a call fails otherwise, errno saying why.
template <typename Fill>
bool filledIn(std::string& buffer, Fill&& fill) {
  for (;;) {
    const ssize_t got = fill(buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
    const ssize_t size = fill(nullptr, 0);
    if (size < 0) return false;
    buffer.resize(static_cast<std::size_t>(size) + 1);
  }
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The extended attributes of a file, each name with its value; none where
// the file system has none. One call each where they fit the room at hand.
// Nothing when the file went meanwhile (a file system that finds files by
// their names, as FUSE ones may, loses one renamed over).
std::optional<Attributes> attributesOf(SystemCalls& calls, int fd, const std::string& shown) {
  Attributes attributes;
  std::string names(1024, '\0');
  if (!filledIn(names,
                [&](char* room, std::size_t size) { return calls.flistxattr(fd, room, size); })) {
    if (errno == ENOTSUP) return attributes;
    if (errno == ENOENT) return std::nullopt;
    failWithErrno("Cannot read the attributes of", shown);
  }
  for (std::size_t at = 0; at < names.size();) {
    std::string name(names.c_str() + at);
    at += name.size() + 1;
    std::string value(256, '\0');
    if (filledIn(value, [&](char* room, std::size_t size) {
          return calls.fgetxattr(fd, name.c_str(), room, size);
        })) {
      attributes.emplace_back(std::move(name), std::move(value));
    } else if (errno == ENOENT) {
      return std::nullopt;
    } else if (errno != ENODATA) {  // (the attribute gone meanwhile)
      failWithErrno("Cannot read the attribute " + name + " of", shown);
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
  return static_cast<unsigned char>(acl[at]) |
         static_cast<unsigned>(static_cast<unsigned char>(acl[at + 1])) << 8;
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
bool keepAttribute(SystemCalls& calls, int fd, const std::string& name, const std::string& value,
                   const std::string& shown) {
  if (calls.fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0) return true;
  if (errno == ENOTSUP || errno == EPERM || errno == EACCES) return false;
  failWithErrno("Cannot keep the attribute " + name + " of", shown);
}

// Sets the permissions of file to mode. A file system that cannot hold them
// (FAT) shows every file alike: keeping them is impossible, not a failure, as
// long as the file gives nobody more than mode does. False on a failure,
// errno saying why.
bool permissionsSet(SystemCalls& calls, int file, mode_t mode) {
  if (calls.fchmod(file, mode) == 0) return true;
  const int reason = errno;
  struct stat info {};
  if ((reason == EPERM || reason == ENOSYS || reason == ENOTSUP) && calls.fstat(file, &info) == 0 &&
      (info.st_mode & 0777 & ~mode) == 0) {
    return true;
  }
  errno = reason;
  return false;
}

void setPermissions(SystemCalls& calls, int file, mode_t mode, const std::string& shown) {
  if (!permissionsSet(calls, file, mode)) failWithErrno("Cannot set the permissions of", shown);
}

// Gives file the owner and the group of old where the system allows (a user
// may not give a file away, nor a group that is not theirs); the calls are
// made only for what differs. Whether the group is now old's.
bool keepOwners(SystemCalls& calls, int file, const struct stat& info, const struct stat& old,
                const std::string& shown) {
  auto allowed = [] { return errno == EPERM || errno == EINVAL || errno == ENOSYS; };
  const bool owner = info.st_uid != old.st_uid;
  const bool group = info.st_gid != old.st_gid;
  if (owner && group && calls.fchown(file, old.st_uid, old.st_gid) == 0) return true;
  if (owner && calls.fchown(file, old.st_uid, static_cast<gid_t>(-1)) != 0 && !allowed()) {
    failWithErrno("Cannot give the new contents the owner of", shown);
  }
  if (!group) return true;
  if (calls.fchown(file, static_cast<uid_t>(-1), old.st_gid) == 0) return true;
  if (!allowed()) failWithErrno("Cannot give the new contents the group of", shown);
  return false;
}

// Who may do what with a page: its owner, its group and its permissions (in
// its status), and its extended attributes, its ACL among them.
struct PageAccess {
  struct stat info {};
  Attributes attributes;
};

// The access of the page open as fd; nothing when it went meanwhile.
std::optional<PageAccess> accessOf(SystemCalls& calls, int fd, const std::string& shown) {
  PageAccess access;
  if (calls.fstat(fd, &access.info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    failWithErrno("Cannot reach", shown);
  }
  auto attributes = attributesOf(calls, fd, shown);
  if (!attributes) return std::nullopt;
  access.attributes = std::move(*attributes);
  return access;
}

// The access of the page that has name in folder now; nothing when none
// has, as far as opening it tells (a look at the name alone may answer from
// what a FUSE file system said a moment ago). One renamed over between the
// open and the reading (where the file system finds files by their names)
// is opened again. Fails on anything else.
std::optional<PageAccess> accessOfPageThere(SystemCalls& calls, int folder, const std::string& name,
                                            const std::string& shown) {
  for (unsigned attempt = 0; attempt < kMostAttempts; ++attempt) {
    const Descriptor page(calls, openExisting(calls, folder, name), shown);
    if (page.fd() < 0) {
      if (errno == ENOENT) return std::nullopt;
      failWithErrno("Cannot open", shown);
    }
    if (auto access = accessOf(calls, page.fd(), shown)) return access;
  }
  errno = ENOENT;
  failWithErrno("Cannot reach", shown);
}

// Gives the new file, created with no permissions but its writer's, the old
// page's owner and group, its ACL, its permissions and its other extended
// attributes, each where the system allows, and nobody more access than the
// old page gave. Owner first: changing it may clear the set-id bits that
// fchmod then puts back; the ACL before the permissions, which then agree
// with it; the other attributes last, as some need the file writable.
void keepAccess(SystemCalls& calls, int file, const PageAccess& old, const std::string& shown) {
  const struct stat& oldInfo = old.info;
  struct stat info {};
  if (calls.fstat(file, &info) != 0) failWithErrno("Cannot reach the new contents of", shown);
  // A group that could not be kept gets no more than everybody had.
  const bool groupKept = keepOwners(calls, file, info, oldInfo, shown);
  const unsigned others = oldInfo.st_mode & 7;

  const Attributes& attributes = old.attributes;
  std::optional<std::string> oldAcl;
  bool aclKept = false;
  for (const auto& [name, value] : attributes) {
    if (name != kAccessAcl) continue;
    oldAcl = value;
    std::string acl = value;
    if (!groupKept) {
      narrowAclPermissions(acl, kAclOwningGroup, aclPermissions(acl, kAclOthers).value_or(0));
    }
    aclKept = keepAttribute(calls, file, name, acl, shown);
  }
  mode_t mode = oldInfo.st_mode & 07777;
  if (!aclKept) {
    // None inherited from the folder's default ACL either. Without the ACL
    // the group's permissions, which with one were its mask, are those its
    // owning group had.
    if (calls.fremovexattr(file, std::string(kAccessAcl).c_str()) != 0 && errno != ENODATA &&
        errno != ENOTSUP) {
      failWithErrno("Cannot remove the inherited ACL of the new contents of", shown);
    }
    unsigned group = (mode >> 3) & 7;
    if (oldAcl) group &= aclPermissions(*oldAcl, kAclOwningGroup).value_or(0);
    if (!groupKept) group &= others;
    mode = (mode & ~static_cast<mode_t>(070)) | static_cast<mode_t>(group << 3);
  }
  setPermissions(calls, file, mode, shown);
  for (const auto& [name, value] : attributes) {
    if (name != kAccessAcl) keepAttribute(calls, file, name, value, shown);
  }
}

constexpr std::size_t kGathered = 64 * 1024;

// Whether folder is append-only (chattr +a): a name can be made in it but
// never removed or renamed over, so no page there can be replaced, and each
// try would leave its new contents behind. A file system that keeps no such
// flags has none.
bool appendOnly(SystemCalls& calls, int folder, const std::string& shown) {
  int flags = 0;
  if (calls.ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0) return (flags & FS_APPEND_FL) != 0;
  if (errno == ENOTTY || errno == ENOTSUP || errno == ENOSYS || errno == EINVAL) return false;
  failWithErrno("Cannot read the flags of the folder", shown);
}

// Where the new contents of a file go.
struct PlaceOfFile {
  explicit PlaceOfFile(SystemCalls& calls) : folderOwned(calls) {}
  int folder = -1;         // the folder, open for reading so that it can be flushed
  Descriptor folderOwned;  // that, unless the caller holds it
  std::string name;        // the file's name in it, never a link
  std::string path;        // the file's path, links resolved, for messages
  bool seen = false;       // an old file was there at the first look
  // Its access as it was then, for a commit that finds none there; nothing
  // when it went meanwhile.
  std::optional<PageAccess> old;
  // The most that a first page's permissions may allow: no more than those
  // of a file that was there a moment ago.
  mode_t mostAllowed = 07777;
};

// The file that writing to the walk's end reaches: the file itself, or where
// the symbolic links on the way point (also when nothing is there yet).
PlaceOfFile placeOf(SystemCalls& calls, WalkEnd end) {
  if (end.outcome == WalkEnd::Outcome::refused) failRun(end.problem);
  if (end.outcome == WalkEnd::Outcome::noFolder) {
    errno = end.error;
    failWithErrno("Cannot reach", end.shown);
  }
  PlaceOfFile place(calls);
  place.path = end.shown;
  place.seen = end.outcome == WalkEnd::Outcome::reached;
  if (place.seen) {
    if (!S_ISREG(end.info.st_mode)) {
      failRun("Not an ordinary file: " + end.shown + " (" + kindOf(end.info.st_mode) + ")");
    }
    if (end.jumped) {
      failRun("Not replacing " + end.shown + ": a link to an open file, not to a name in a folder");
    }
    if ((end.info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) failRun("Read-only: " + end.shown);
    // (One gone meanwhile is none to replace.)
    if (calls.faccessat(end.folder, end.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) !=
            0 &&
        errno != ENOENT) {
      failWithErrno("Cannot write", end.shown);
    }
  }
  const std::string folder = directoryName(end.shown);
  if (end.folderReadable) {
    place.folder = end.folder;
  } else {
    place.folderOwned.reset(openAt(calls, end.folder, ".", O_RDONLY | O_DIRECTORY), folder);
    if (place.folderOwned.fd() < 0) failWithErrno("Cannot open the folder", folder);
    place.folder = place.folderOwned.fd();
  }
  if (appendOnly(calls, place.folder, folder)) {
    failRun("Cannot replace " + end.shown + ": its folder " + folder + " is append-only");
  }
  place.name = std::move(end.name);
  if (place.seen) {
    place.old = accessOfPageThere(calls, place.folder, place.name, place.path);
    place.mostAllowed = end.info.st_mode & 07777;
  }
  return place;
}

class PosixReplacementFile : public ReplacementFile {
 public:
  PosixReplacementFile(SystemCalls& calls, PlaceOfFile place, mode_t umask, std::string_view mark);
  PosixReplacementFile(const PosixReplacementFile&) = delete;
  PosixReplacementFile& operator=(const PosixReplacementFile&) = delete;

  void reserve(std::size_t bytes) override;
  void write(std::string_view bytes) override;
  Committed commit() override;

 private:
  void flush();
  void writeOut(std::string_view bytes);
  bool keepAccessOfPage(bool& kept);

  SystemCalls& calls_;
  std::string path_;  // the file replaced
  std::string name_;  // its name in folder_
  PlaceOfFile place_;
  // Declared after the folder and before the file, so that the file is
  // gone before signals are let through and the folder is closed.
  HeldSignals signals_;
  TemporaryFile file_;
  mode_t mode_;          // a first page's permissions
  mode_t createdAs_;     // the new file's, while it does not have the page's name
  std::string pending_;  // written, not yet handed to the system
};

PosixReplacementFile::PosixReplacementFile(SystemCalls& calls, PlaceOfFile place, mode_t umask,
                                           std::string_view mark)
    : calls_(calls),
      path_(place.path),
      name_(place.name),
      place_(std::move(place)),
      signals_(calls),
      file_(calls, place_.folder, name_, path_),
      mode_(0666 & ~umask & place_.mostAllowed),
      // Its writer's to read and write, and nobody else's, until it takes the
      // page's name (commit gives it the old page's access just before, or a
      // first page's own just after), so that a run killed meanwhile leaves a
      // file that the next run of the same user can open and remove.
      createdAs_(place_.seen ? 0600 : (mode_ | 0600)) {
  removeLeftovers(calls_, place_.folder, name_, mark);
  const UmaskAside aside(calls_, umask);
  if (!file_.createUnnamed(createdAs_)) {
    signals_.hold(path_);
    file_.createNamed(createdAs_);
  }
  pending_.reserve(kGathered);
}

void PosixReplacementFile::reserve(std::size_t bytes) {
  // Contents that go out in one write fail at once by themselves on a full
  // disk.
  if (bytes <= kGathered) return;
  // The visible size stays as it is: a crash must not leave a page of the
  // right length that holds nothing.
  if (calls_.fallocate(file_.fd(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) != 0 &&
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
  const auto write = [this](int fd, const void* data, std::size_t size) {
    return calls_.write(fd, data, size);
  };
  if (!writeWhole(write, file_.fd(), bytes)) failWithErrno("Cannot write", path_);
}

// Gives the new file the access of the page that has its name now, or, when
// none has, of the old page as it was at the first look: never a first
// page's own in place of that of a page that allowed less a moment ago. The
// old page's access read then stands for the page there now as long as it
// is the same file and nothing about it changed since (its status change
// time). Whether a page has the name now; kept, whether any access was taken.
bool PosixReplacementFile::keepAccessOfPage(bool& kept) {
  const auto& old = place_.old;
  struct stat there {};
  if (calls_.fstatat(place_.folder, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
    if (old && there.st_dev == old->info.st_dev && there.st_ino == old->info.st_ino &&
        there.st_ctim.tv_sec == old->info.st_ctim.tv_sec &&
        there.st_ctim.tv_nsec == old->info.st_ctim.tv_nsec) {
      keepAccess(calls_, file_.fd(), *old, path_);
      kept = true;
      return true;
    }
    // Another run's page, renamed over the old one since, or the old one
    // changed.
    if (const auto now = accessOfPageThere(calls_, place_.folder, name_, path_)) {
      keepAccess(calls_, file_.fd(), *now, path_);
      kept = true;
      return true;
    }
  } else if (errno != ENOENT) {
    failWithErrno("Cannot reach", path_);
  }
  kept = old.has_value();
  if (kept) keepAccess(calls_, file_.fd(), *old, path_);
  return false;
}

Committed PosixReplacementFile::commit() {
  flush();
  // The bytes reach the disk before the name does.
  if (calls_.fdatasync(file_.fd()) != 0) failWithErrno("Cannot write", path_);
  signals_.hold(path_);
  // The access of the old page just before the file takes its name; the
  // folder's flush puts it on the disk with it. Where a page took the name
  // meanwhile where there was none, its access is taken first.
  bool kept = false;
  for (unsigned attempt = 0;; ++attempt) {
    const bool pageThere = keepAccessOfPage(kept);
    if (file_.named()) {
      file_.renameInPlace();
      break;
    }
    if (file_.linkInPlace(pageThere)) break;
    if (attempt == kMostAttempts) failRun("Cannot find a free name beside " + path_);
  }
  // From here the new contents have the name, whatever fails. A first page
  // takes its own permissions now.
  Committed committed;
  if (!kept && mode_ != createdAs_ && !permissionsSet(calls_, file_.fd(), mode_)) {
    committed.problem = systemReason("Cannot set the permissions of", path_);
  }
  if (calls_.fsync(place_.folder) != 0 && errno != EINVAL) {
    if (committed.problem.empty()) {
      committed.problem = systemReason("Cannot write the folder", directoryName(path_));
    }
    committed.mayNotSurviveACrash = true;
  }
  signals_.release();
  return committed;
}

}  // namespace

std::unique_ptr<ReplacementFile> replacePosixFile(SystemCalls& calls, WalkEnd end, mode_t umask,
                                                  std::string_view mark) {
  return std::make_unique<PosixReplacementFile>(calls, placeOf(calls, std::move(end)), umask, mark);
}

}  // namespace ditdahs::posix
