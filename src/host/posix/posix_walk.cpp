#include "host/posix/posix_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <optional>
#include <tuple>

#include "common/text.h"

namespace ditdahs::posix {
namespace {

constexpr int kMostLinks = 40;  // as the kernel follows

struct Step {
  std::string name;
  bool dos = false;    // found the DOS way
  bool given = false;  // one of the names given, not of a link's text
};

// path with name after it.
std::string joined(const std::string& path, std::string_view name) {
  if (name == ".") return path;
  if (path.empty()) return std::string(name);
  if (path.back() == '/') return path + std::string(name);
  return path + "/" + std::string(name);
}

// The names of a path between its slashes, in front of steps.
void putInFront(std::deque<Step>& steps, std::string_view path, bool dos, bool given) {
  std::vector<Step> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start)
      names.push_back(Step{std::string(path.substr(start, end - start)), dos, given});
    start = end + 1;
  }
  // A path of slashes alone is the folder it starts in.
  if (names.empty()) names.push_back(Step{".", false, given});
  steps.insert(steps.begin(), names.begin(), names.end());
}

// The kernel's rule for links in shared folders: in a folder that is sticky
// and that everyone may write, only a link of this user or of the folder's
// owner is followed.
bool mayFollow(const struct stat& link, const struct stat& folder) {
  const mode_t shared = S_ISVTX | S_IWOTH;
  return (folder.st_mode & shared) != shared || link.st_uid == ::geteuid() ||
         link.st_uid == folder.st_uid;
}

// A folder of the process file system, whose links (/proc/self/fd/1) stand
// for open files rather than for the paths their text shows.
bool onProcessFileSystem(int folder) {
  struct statfs system {};
  return ::fstatfs(folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// An ordinary file, or a link that may be followed here to one.
bool reachesOrdinaryFile(int listed, const struct stat& folder, const char* name) {
  struct stat info {};
  if (::fstatat(listed, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISREG(info.st_mode)) return true;
  if (!S_ISLNK(info.st_mode) || !mayFollow(info, folder)) return false;
  return ::fstatat(listed, name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

// The entry of folder that name stands for the DOS way, among those that match
// it ignoring case (name itself too, when it is there), or nothing when none
// does. For the last name of a path an ordinary file comes first, then the
// exact spelling, then the lowest in byte order; for a folder on the way the
// exact spelling, then the lowest. A folder that cannot be listed says why in
// problem.
std::optional<std::string> dosSpelling(int folder, const std::string& shown,
                                       const std::string& name, bool lastName,
                                       std::string& problem) {
  const int listed = openAt(folder, ".", O_RDONLY | O_DIRECTORY);
  DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (dir == nullptr) {
    problem = systemReason("Cannot search", shown.empty() ? "." : shown);
    if (listed >= 0) ::close(listed);
    return std::nullopt;
  }
  struct stat folderInfo {};
  ::fstat(listed, &folderInfo);
  // Lower is better: (not an ordinary file, not the exact spelling, the name).
  std::optional<std::tuple<bool, bool, std::string>> best;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (!sameIgnoringAsciiCase(candidate, name)) continue;
    const bool ordinary = lastName && reachesOrdinaryFile(listed, folderInfo, entry->d_name);
    std::tuple<bool, bool, std::string> rank(!ordinary, candidate != name, std::string(candidate));
    if (!best || rank < *best) best = std::move(rank);
  }
  ::closedir(dir);
  if (!best) return std::nullopt;
  return std::get<2>(*best);
}

// The text of the link held by link (an O_PATH descriptor of it).
std::optional<std::string> linkText(int link) {
  char text[PATH_MAX];
  const ssize_t length = ::readlinkat(link, "", text, sizeof text);
  if (length < 0) return std::nullopt;
  if (static_cast<std::size_t>(length) == sizeof text) {
    errno = ENAMETOOLONG;
    return std::nullopt;
  }
  return std::string(text, static_cast<std::size_t>(length));
}

class Walk {
 public:
  Walk(std::deque<Step> steps, bool rooted)
      : steps_(std::move(steps)), rooted_(rooted), shown_(rooted ? "/" : "") {
    end_.found = shown_;
  }

  WalkEnd walk() {
    folder_.reset(openAt(AT_FDCWD, rooted_ ? "/" : ".", O_PATH | O_DIRECTORY), shown_);
    if (folder_.fd() < 0) {
      refuse(systemReason("Cannot reach", rooted_ ? "/" : "."), {});
      return std::move(end_);
    }
    if (steps_.empty()) steps_.push_back(Step{".", false, false});
    while (!steps_.empty()) {
      Step step = std::move(steps_.front());
      steps_.pop_front();
      if (!take(step)) return std::move(end_);
    }
    return std::move(end_);
  }

 private:
  // One name: false when the walk ends with it.
  bool take(Step& step) {
    const bool last = steps_.empty();
    const bool matched = step.dos && step.name != "." && step.name != "..";
    Descriptor object(openAt(folder_.fd(), step.name.c_str(), O_PATH | O_NOFOLLOW), {});
    int error = errno;
    if (matched && object.fd() < 0 && error == ENOENT) {
      std::string problem;
      const auto other = dosSpelling(folder_.fd(), shown_, step.name, last && step.given, problem);
      if (!problem.empty()) return refuse(problem, step);
      if (other) {
        step.name = *other;
        object.reset(openAt(folder_.fd(), step.name.c_str(), O_PATH | O_NOFOLLOW));
        error = errno;
      }
    }
    const std::string path = joined(shown_, step.name);
    if (object.fd() < 0) {
      if (error != ENOENT) {
        errno = error;
        return refuse(systemReason("Cannot search for", path), step);
      }
      return notThere(last ? WalkEnd::Outcome::absent : WalkEnd::Outcome::noFolder, ENOENT, path,
                      step);
    }
    struct stat info {};
    if (::fstat(object.fd(), &info) != 0) return refuse(systemReason("Cannot reach", path), step);
    if (matched && last && step.given && !S_ISREG(info.st_mode)) {
      // Another spelling may be an ordinary file, which comes first.
      std::string ignored;
      const auto other = dosSpelling(folder_.fd(), shown_, step.name, true, ignored);
      if (other && *other != step.name) {
        step.name = *other;
        step.dos = false;  // found: taken as it is now
        return take(step);
      }
    }
    if (S_ISLNK(info.st_mode)) return follow(step, object, info, path, last);
    if (step.given) end_.found = joined(end_.found, step.name);
    if (last) {
      end_.outcome = WalkEnd::Outcome::reached;
      end_.folder = std::move(folder_);
      end_.name = step.name;
      end_.object = std::move(object);
      end_.info = info;
      end_.shown = path.empty() ? "." : path;
      return false;
    }
    if (!S_ISDIR(info.st_mode)) return notThere(WalkEnd::Outcome::noFolder, ENOTDIR, path, {});
    folder_ = std::move(object);
    shown_ = path;
    return true;
  }

  // The link at path, held by link: its text takes its place.
  bool follow(const Step& step, Descriptor& link, const struct stat& info, const std::string& path,
              bool last) {
    if (++links_ > kMostLinks) {
      errno = ELOOP;
      return refuse(systemReason("Cannot reach", path), step);
    }
    struct stat folder {};
    if (::fstat(folder_.fd(), &folder) != 0)
      return refuse(systemReason("Cannot reach", shown_), step);
    if (!mayFollow(info, folder)) {
      return refuse("Not following " + path + ": a link that another user made in a shared folder",
                    step);
    }
    if (step.given) end_.found = joined(end_.found, step.name);
    if (onProcessFileSystem(folder_.fd())) return jump(step, path, last);
    const auto text = linkText(link.fd());
    if (!text) return refuse(systemReason("Cannot read the link", path), {});
    if (text->empty()) return notThere(WalkEnd::Outcome::noFolder, ENOENT, path, {});
    if (text->front() == '/') {
      folder_.reset(openAt(AT_FDCWD, "/", O_PATH | O_DIRECTORY), "/");
      if (folder_.fd() < 0) return refuse(systemReason("Cannot reach", "/"), {});
      shown_ = "/";
    }
    putInFront(steps_, *text, false, false);
    return true;
  }

  // A link of the process file system, followed the kernel's way.
  bool jump(const Step& step, const std::string& path, bool last) {
    Descriptor target(openAt(folder_.fd(), step.name.c_str(), O_PATH), {});
    struct stat info {};
    if (target.fd() < 0 || ::fstat(target.fd(), &info) != 0) {
      return refuse(systemReason("Cannot reach", path), {});
    }
    if (last) {
      end_.outcome = WalkEnd::Outcome::reached;
      end_.jumped = true;
      end_.folder = std::move(folder_);
      end_.name = step.name;
      end_.object = std::move(target);
      end_.info = info;
      end_.shown = path;
      return false;
    }
    if (!S_ISDIR(info.st_mode)) return notThere(WalkEnd::Outcome::noFolder, ENOTDIR, path, {});
    folder_ = std::move(target);
    shown_ = path;
    return true;
  }

  bool notThere(WalkEnd::Outcome outcome, int error, const std::string& path, const Step& step) {
    end_.outcome = outcome;
    end_.error = error;
    end_.shown = path;
    if (outcome == WalkEnd::Outcome::absent) {
      end_.folder = std::move(folder_);
      end_.name = step.name;
    }
    stop(step);
    return false;
  }

  bool refuse(std::string problem, const Step& step) {
    end_.outcome = WalkEnd::Outcome::refused;
    end_.problem = std::move(problem);
    end_.shown = shown_;
    stop(step);
    return false;
  }

  // The names given that the walk did not reach are taken as given.
  void stop(const Step& step) {
    if (step.given) end_.found = joined(end_.found, step.name);
    for (const auto& rest : steps_) {
      if (rest.given) end_.found = joined(end_.found, rest.name);
    }
  }

  std::deque<Step> steps_;
  bool rooted_;        // from the root, else the current folder
  std::string shown_;  // the path of the folder where the walk is, as followed
  Descriptor folder_;  // that folder
  int links_ = 0;
  WalkEnd end_;
};

}  // namespace

WalkEnd walkNames(const std::vector<std::string>& names, bool rooted, Spelling spelling) {
  std::deque<Step> steps;
  for (const auto& name : names) steps.push_back(Step{name, spelling == Spelling::dos, true});
  return Walk(std::move(steps), rooted).walk();
}

WalkEnd walkPath(std::string_view path) {
  if (path.empty()) {
    WalkEnd end;
    end.outcome = WalkEnd::Outcome::noFolder;
    end.error = ENOENT;
    return end;
  }
  std::deque<Step> steps;
  putInFront(steps, path, false, true);
  return Walk(std::move(steps), path.front() == '/').walk();
}

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISLNK(mode)) return "a link";
  return "not a file";
}

}  // namespace ditdahs::posix
