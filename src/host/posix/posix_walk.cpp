#include "host/posix/posix_walk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <optional>

#include "common/name_ranking.h"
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

// The names of a path between its slashes, in front of steps. A path that
// ends in a slash names a folder, as the kernel takes it: its last name is
// then the folder itself, ".".
void putInFront(std::deque<Step>& steps, std::string_view path, bool dos, bool given) {
  std::vector<Step> names;
  for (const std::string_view name : splitAt(path, "/")) {
    names.push_back(Step{std::string(name), dos, given});
  }
  // A path of slashes alone is the folder it starts in.
  if (names.empty() || path.ends_with('/')) names.push_back(Step{".", false, given});
  steps.insert(steps.begin(), names.begin(), names.end());
}

// The kernel's rule for links in shared folders: in a folder that is sticky
// and that everyone may write, only a link of this user or of the folder's
// owner is followed.
bool mayFollow(SystemCalls& calls, const struct stat& link, const struct stat& folder) {
  const mode_t shared = S_ISVTX | S_IWOTH;
  return (folder.st_mode & shared) != shared || link.st_uid == calls.geteuid() ||
         link.st_uid == folder.st_uid;
}

// A folder of the process file system, whose links (/proc/self/fd/1) stand
// for open files rather than for the paths their text shows. False also when
// the system cannot say, which only makes the link followed by its text.
bool onProcessFileSystem(SystemCalls& calls, int folder) {
  struct statfs system {};
  return calls.fstatfs(folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// The text of the link held by link (an O_PATH descriptor of it).
std::optional<std::string> linkText(SystemCalls& calls, int link) {
  char text[PATH_MAX];
  const ssize_t length = calls.readlinkat(link, "", text, sizeof text);
  if (length < 0) return std::nullopt;
  if (static_cast<std::size_t>(length) == sizeof text) {
    errno = ENAMETOOLONG;
    return std::nullopt;
  }
  return std::string(text, static_cast<std::size_t>(length));
}

class Walk {
 public:
  Walk(SystemCalls& calls, const WalkStart& start, std::deque<Step> steps)
      : calls_(calls),
        start_(start),
        steps_(std::move(steps)),
        shown_(start.shown),
        folder_(calls),
        end_(calls) {
    end_.found = shown_;
  }

  WalkEnd walk() {
    if (start_.folder < 0 && !toRoot()) {
      refuse(systemReason("Cannot reach", "/"), {});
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
  // The folder the walk is in.
  int at() const { return folder_.fd() >= 0 ? folder_.fd() : start_.folder; }
  bool atStart() const { return folder_.fd() < 0; }

  bool toRoot() {
    folder_.reset(openAt(calls_, AT_FDCWD, "/", O_PATH | O_DIRECTORY), "/");
    shown_.assign(1, '/');
    return folder_.fd() >= 0;
  }

  // Whether the entry name of the folder is an ordinary file, or a link that
  // may be followed here to one. A link that leads nowhere is not; an entry
  // that cannot be looked at fails, errno saying why.
  std::optional<bool> reachesOrdinaryFile(const struct stat& folder, const char* name) {
    struct stat info {};
    if (calls_.fstatat(at(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return false;  // gone meanwhile
      return std::nullopt;
    }
    if (S_ISREG(info.st_mode)) return true;
    if (!S_ISLNK(info.st_mode) || !mayFollow(calls_, info, folder)) return false;
    if (calls_.fstatat(at(), name, &info, 0) != 0) {
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return false;
      return std::nullopt;
    }
    return S_ISREG(info.st_mode);
  }

  // The entry of the folder that name stands for the DOS way, ranked once
  // among every entry that matches it; empty when none does. False, with
  // problem saying why, when the folder cannot be listed or an entry looked at.
  bool dosSpelling(const std::string& name, bool lastName, std::string& chosen,
                   std::string& problem) {
    const std::string shown = shown_.empty() ? "." : shown_;
    struct stat folderInfo {};
    if (lastName && calls_.fstat(at(), &folderInfo) != 0) {
      problem = systemReason("Cannot search", shown);
      return false;
    }
    std::vector<std::string> names;
    const bool listed = listEntries(calls_, at(), atStart() && start_.readable,
                                    [&](const char* entry, unsigned char) {
                                      if (sameIgnoringAsciiCase(entry, name)) {
                                        names.emplace_back(entry);
                                      }
                                      return true;
                                    });
    if (!listed) {
      problem = systemReason("Cannot search", shown);
      return false;
    }
    std::vector<NameCandidate> candidates;
    for (const auto& each : names) {
      std::optional<bool> ordinary = false;
      if (lastName) ordinary = reachesOrdinaryFile(folderInfo, each.c_str());
      if (!ordinary) {
        problem = systemReason("Cannot look at", joined(shown_, each));
        return false;
      }
      candidates.push_back(NameCandidate{each, *ordinary});
    }
    const auto first = firstRanked(name, candidates, lastName);
    chosen = first ? names[*first] : std::string();
    return true;
  }

  // One name: false when the walk ends with it.
  bool take(Step& step) {
    const bool last = steps_.empty();
    const bool matched = step.dos && step.name != "." && step.name != "..";
    Descriptor object(calls_, openAt(calls_, at(), step.name.c_str(), O_PATH | O_NOFOLLOW), {});
    const int error = errno;
    if (object.fd() < 0 && error != ENOENT) {
      errno = error;
      return refuse(systemReason("Cannot search for", joined(shown_, step.name)), step);
    }
    struct stat info {};
    if (object.fd() >= 0 && calls_.fstat(object.fd(), &info) != 0) {
      return refuse(systemReason("Cannot reach", joined(shown_, step.name)), step);
    }
    // Absent as written, or, for the last name, there but not an ordinary
    // file, which another spelling may be: the folder is listed once.
    const bool lastGiven = last && step.given;
    if (matched && (object.fd() < 0 || (lastGiven && !S_ISREG(info.st_mode)))) {
      std::string chosen;
      std::string problem;
      if (!dosSpelling(step.name, lastGiven, chosen, problem)) return refuse(problem, step);
      if (!chosen.empty() && chosen != step.name) {
        step.name = chosen;
        object.reset(openAt(calls_, at(), step.name.c_str(), O_PATH | O_NOFOLLOW));
        const std::string path = joined(shown_, step.name);
        if (object.fd() < 0) return refuse(systemReason("Cannot search for", path), step);
        if (calls_.fstat(object.fd(), &info) != 0) {
          return refuse(systemReason("Cannot reach", path), step);
        }
      }
    }
    const std::string path = joined(shown_, step.name);
    if (object.fd() < 0) {
      return notThere(last ? WalkEnd::Outcome::absent : WalkEnd::Outcome::noFolder, ENOENT, path,
                      step);
    }
    if (S_ISLNK(info.st_mode)) return follow(step, object, info, path, last);
    if (step.given) end_.found = joined(end_.found, step.name);
    if (last) {
      reached(step.name, std::move(object), info, path.empty() ? "." : path);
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
    if (calls_.fstat(at(), &folder) != 0) return refuse(systemReason("Cannot reach", shown_), step);
    if (!mayFollow(calls_, info, folder)) {
      return refuse("Not following " + path + ": a link that another user made in a shared folder",
                    step);
    }
    if (step.given) end_.found = joined(end_.found, step.name);
    if (onProcessFileSystem(calls_, at())) return jump(step, path, last);
    const auto text = linkText(calls_, link.fd());
    if (!text) return refuse(systemReason("Cannot read the link", path), {});
    if (text->empty()) return notThere(WalkEnd::Outcome::noFolder, ENOENT, path, {});
    if (text->front() == '/' && !toRoot()) return refuse(systemReason("Cannot reach", "/"), {});
    putInFront(steps_, *text, false, false);
    return true;
  }

  // A link of the process file system, followed the kernel's way.
  bool jump(const Step& step, const std::string& path, bool last) {
    Descriptor target(calls_, openAt(calls_, at(), step.name.c_str(), O_PATH), {});
    struct stat info {};
    if (target.fd() < 0 || calls_.fstat(target.fd(), &info) != 0) {
      return refuse(systemReason("Cannot reach", path), {});
    }
    if (last) {
      end_.jumped = true;
      reached(step.name, std::move(target), info, path);
      return false;
    }
    if (!S_ISDIR(info.st_mode)) return notThere(WalkEnd::Outcome::noFolder, ENOTDIR, path, {});
    folder_ = std::move(target);
    shown_ = path;
    return true;
  }

  void reached(const std::string& name, Descriptor object, const struct stat& info,
               const std::string& shown) {
    end_.outcome = WalkEnd::Outcome::reached;
    keepFolder();
    end_.name = name;
    end_.object = std::move(object);
    end_.info = info;
    end_.shown = shown;
  }

  // The folder the walk ended in goes to its end.
  void keepFolder() {
    end_.folder = at();
    end_.folderReadable = atStart() && start_.readable;
    end_.folderOwned = std::move(folder_);
  }

  bool notThere(WalkEnd::Outcome outcome, int error, const std::string& path, const Step& step) {
    end_.outcome = outcome;
    end_.error = error;
    end_.shown = path;
    if (outcome == WalkEnd::Outcome::absent) {
      keepFolder();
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
    if (stopped_) return;
    stopped_ = true;
    if (step.given) end_.found = joined(end_.found, step.name);
    for (const auto& rest : steps_) {
      if (rest.given) end_.found = joined(end_.found, rest.name);
    }
  }

  SystemCalls& calls_;
  const WalkStart& start_;
  std::deque<Step> steps_;
  std::string shown_;  // the path of the folder where the walk is, as followed
  Descriptor folder_;  // that folder, unless it is the one the walk started in
  int links_ = 0;
  bool stopped_ = false;
  WalkEnd end_;
};

}  // namespace

WalkEnd walkNames(SystemCalls& calls, const WalkStart& start,
                  const std::vector<std::string>& names) {
  std::deque<Step> steps;
  for (const auto& name : names) steps.push_back(Step{name, true, true});
  return Walk(calls, start, std::move(steps)).walk();
}

WalkEnd walkPath(SystemCalls& calls, const WalkStart& start, std::string_view path) {
  if (path.empty()) {
    WalkEnd end(calls);
    end.outcome = WalkEnd::Outcome::noFolder;
    end.error = ENOENT;
    return end;
  }
  std::deque<Step> steps;
  putInFront(steps, path, false, true);
  if (path.front() == '/') return Walk(calls, WalkStart{}, std::move(steps)).walk();
  return Walk(calls, start, std::move(steps)).walk();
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
