// What the tests of replacing PAGE.RA share: a page long enough to be
// interrupted, a run where the new page must take a hidden name, a run under
// strace, the hidden names in a folder, and a later run's view of them.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "common/leftovers.h"
#include "support/binary.h"
#include "support/expected_page.h"

namespace ditdahs::testing {

// Sanitizers that neither trace the program (strace does) nor catch the
// signals it is sent.
inline const std::string kQuietSanitizers =
    "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";

// A page of about 100 MB, that takes a while to write: the options that
// make it and the name it keys.
struct LongPage {
  std::vector<std::string> arguments;
  std::string name;
  std::string page() const { return expectedPage(name, "500", 10); }
};

inline LongPage longPage() {
  const std::string word(100000, 'H');
  LongPage page{{"/N=" + word}, word};
  for (int i = 0; i < 9; ++i) {
    page.arguments.push_back(word);
    page.name += " " + word;
  }
  return page;
}

// A wrapper that runs the program, under outer when given (strace -f), with
// its own /proc/self/fd hidden and no link made from a descriptor alone: an
// unnamed file cannot be given a name then, so the new page is written under
// a hidden one. The rest of /proc stays, as the sanitizers read their
// options there. No core files either. Empty without root or unshare, and
// where the hiding itself fails, as in a chroot where unshare -m is refused:
// it is tried once, for real.
inline std::vector<std::string> hidingDescriptors(const std::vector<std::string>& outer = {}) {
  const std::string unshare = programOnPath("unshare");
  if (unshare.empty() || ::geteuid() != 0) return {};
  static const bool hides =
      std::system(
          (unshare + " -m /bin/sh -c 'mount -t tmpfs none /proc/$$/fd' >/dev/null 2>&1").c_str()) ==
      0;
  if (!hides) return {};
  std::vector<std::string> wrapper = outer;
  for (std::string part : {unshare, std::string("-m"), std::string("/bin/sh"), std::string("-c"),
                           std::string("ulimit -c 0; mount -t tmpfs none /proc/$$/fd && "
                                       "exec \"$0\" \"$@\""),
                           std::string(DITDAHS_NO_DESCRIPTOR_LINKS)}) {
    wrapper.push_back(part);
  }
  return wrapper;
}

// strace with these arguments, following children and tracing into nowhere
// unless they say where; empty when there is no strace.
inline std::vector<std::string> underStrace(const std::vector<std::string>& arguments) {
  const std::string strace = programOnPath("strace");
  if (strace.empty()) return {};
  std::vector<std::string> wrapper = {strace, "-f", "-qq", "-o", "/dev/null"};
  wrapper.insert(wrapper.end(), arguments.begin(), arguments.end());
  return wrapper;
}

// What a run killed while it wrote its page leaves under a hidden name: the
// page cut off where the write stopped.
inline std::string cutPage() { return expectedPage("E", "500", 10).substr(0, 50); }

// The names in folder that begin with a dot.
inline std::vector<std::string> hiddenNamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> hidden;
  for (auto& name : ScratchFolder::namesIn(folder)) {
    if (name.starts_with('.')) hidden.push_back(name);
  }
  return hidden;
}

// Runs of the program in folder, all at once, the n-th with the options
// that options(n) gives; their outcomes in the same order.
template <typename Options>
std::vector<BinaryRun> runAtOnce(const std::filesystem::path& folder, int runs, Options options) {
  std::vector<std::future<BinaryRun>> running;
  for (int n = 0; n < runs; ++n) {
    running.push_back(std::async(std::launch::async,
                                 [&folder, each = options(n)] { return runBinary(folder, each); }));
  }
  std::vector<BinaryRun> outcomes;
  for (auto& run : running) outcomes.push_back(run.get());
  return outcomes;
}

// Moves the modification time of every hidden file in folder back past the
// age at which a run takes it for a leftover, as a run that comes that much
// later sees it.
inline void ageHiddenFiles(const std::filesystem::path& folder) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec then{now.tv_sec - kLeftoverSeconds - 1, now.tv_nsec};
  const timespec times[2] = {then, then};
  for (const auto& name : hiddenNamesIn(folder)) {
    ::utimensat(AT_FDCWD, (folder / name).c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
}

}  // namespace ditdahs::testing
