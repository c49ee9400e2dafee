// Running the built program as a process, in a folder of its own.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Skips a test that lacks what it needs (root, a tool, /dev/fuse), saying
// what; in CI (the variable CI set), where everything must be there, fails
// instead, naming it.
#define DITDAHS_LACKING(what)                                                    \
  do {                                                                           \
    if (std::getenv("CI") != nullptr) GTEST_FAIL() << "CI lacks it: " << (what); \
    GTEST_SKIP() << (what);                                                      \
  } while (false)

namespace ditdahs::testing {

// The user and the group nobody, as Debian numbers them.
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// A fresh folder under the system's temporary directory, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  // The names in the folder, sorted.
  std::vector<std::string> names() const;
  static std::vector<std::string> namesIn(const std::filesystem::path& folder);

 private:
  std::filesystem::path path_;
};

struct BinaryRun {
  int status = -1;     // exit status, or -1 when it did not exit
  int signal = 0;      // the signal that ended it, if one did
  std::string output;  // standard output, redirected to a file
  std::string errors;  // standard error
  long peakMemoryKiB = 0;
};

// Who the program runs as: a user other than root, in these groups.
struct RunAs {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};

struct BinaryOptions {
  std::string program = DITDAHS_BINARY;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // NAME=value; nothing else is passed
  std::optional<rlim_t> fileSizeLimit;
  std::string outputPath;  // standard output goes here when set (/dev/full ...)
  bool outputToClosedPipe = false;
  bool errorsToOutput = false;                 // standard error is standard output's file (2>&1)
  bool closeStandardDescriptors = false;       // 0, 1 and 2 closed
  std::vector<int> closedDescriptors;          // these closed, of 0, 1 and 2
  std::vector<std::pair<int, rlim_t>> limits;  // setrlimit(2): resource, limit
  std::optional<mode_t> umask;                 // the program's, when set
  // The root the program runs in (chroot), when set: program and folder are
  // paths inside it.
  std::filesystem::path changedRoot;
  std::vector<std::string> wrapper;  // a command the program runs under (strace ...)
  // Run as this user: the program is run from a copy in a fresh folder of
  // the system's temporary folder that everyone may enter, so that it needs
  // nothing of the folder the tests were built in (root's own is 0700).
  std::optional<RunAs> user;
  // Sent to the program this long after it starts, when set.
  std::optional<std::pair<int, int>> signalAfterMilliseconds;  // signal, delay
  // Sent to the program as soon as the condition holds (asked every
  // millisecond), when set; not sent when the program ends first.
  std::optional<std::pair<int, std::function<bool()>>> signalWhen;  // signal, condition
};

// Runs the program in folder (of any depth) with no terminal, standard input
// from /dev/null and standard output to a file.
BinaryRun runBinary(const std::filesystem::path& folder, const BinaryOptions& options);

std::string readFile(const std::filesystem::path& path);

// The path of a program found on PATH; empty when there is none.
std::string programOnPath(const std::string& name);

}  // namespace ditdahs::testing
