// What the tests of replacing PAGE.RA share: a page long enough to be
// interrupted, a run where the new page must take a hidden name, a run under
// strace, and the hidden names in a folder.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// The names in folder that begin with a dot.
inline std::vector<std::string> hiddenNamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> hidden;
  for (auto& name : ScratchFolder::namesIn(folder)) {
    if (name.starts_with('.')) hidden.push_back(name);
  }
  return hidden;
}

}  // namespace ditdahs::testing
