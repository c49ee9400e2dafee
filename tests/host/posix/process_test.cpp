// The process around a run: standard descriptors that are closed, a root
// without /dev, too little memory.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "host/posix/posix_support.h"
#include "support/binary.h"
#include "support/expected_page.h"

namespace ditdahs {
namespace {

using testing::BinaryOptions;
using testing::expectedPage;
using testing::runBinary;
using testing::ScratchFolder;

TEST(StandardDescriptors, NoFileIsOpenedOnOneThatIsClosed) {
  for (const int closed : {0, 1, 2}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(closed);
      posix::SystemCalls calls;
      const int fd = posix::openAt(calls, AT_FDCWD, "/", O_PATH | O_DIRECTORY);
      const bool stillClosed = ::fcntl(closed, F_GETFD) < 0 && errno == EBADF;
      const bool closeOnExec = (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
      ::_exit(fd > 2 && stillClosed && closeOnExec ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "descriptor " << closed;
  }
}

// The sanitizers need /proc and more in a root of the program's own, and
// reserve more address space than any limit below: these run in the plain
// build only.
#ifndef DITDAHS_SANITIZED

// The files a program needs to start in a root of its own, as ldd lists them.
std::vector<std::filesystem::path> librariesOf(const std::string& program) {
  std::vector<std::filesystem::path> libraries;
  FILE* ldd = ::popen(("ldd '" + program + "' 2>/dev/null").c_str(), "r");
  if (ldd == nullptr) return libraries;
  char line[4096];
  while (std::fgets(line, sizeof line, ldd) != nullptr) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      if (word.starts_with('/')) libraries.emplace_back(word);
    }
  }
  ::pclose(ldd);
  return libraries;
}

struct Closed {
  const char* title;
  std::vector<int> descriptors;
};

void PrintTo(const Closed& closed, std::ostream* out) { *out << closed.title; }

class ChangedRoot : public ::testing::TestWithParam<Closed> {};

// In a root without /dev nothing can be opened on a closed standard
// descriptor; the page is written there all the same, and the report (which
// goes to descriptor 1) never lands in it.
TEST_P(ChangedRoot, WithoutDevAndWithClosedDescriptorsThePageHoldsNoReport) {
  if (::geteuid() != 0) DITDAHS_LACKING("needs root, to change the root");
  const auto libraries = librariesOf(DITDAHS_BINARY);
  if (libraries.empty()) DITDAHS_LACKING("needs ldd");
  const ScratchFolder root;
  for (const auto& library : libraries) {
    const auto copy = root.path() / library.relative_path();
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(library, copy);
  }
  std::filesystem::copy_file(DITDAHS_BINARY, root / "ditdahs");
  std::filesystem::create_directory(root / "node");
  ASSERT_FALSE(std::filesystem::exists(root / "dev"));

  BinaryOptions options;
  options.program = "/ditdahs";
  options.arguments = {"/N=SOS"};
  options.changedRoot = root.path();
  options.closedDescriptors = GetParam().descriptors;
  const auto result = runBinary("/node", options);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(root.read("node/PAGE.RA"), expectedPage("SOS", "500", 10));
  EXPECT_EQ(testing::ScratchFolder::namesIn(root / "node"), std::vector<std::string>{"PAGE.RA"});
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ChangedRoot,
                         ::testing::Values(Closed{"InputAndOutput", {0, 1}}, Closed{"Output", {1}},
                                           Closed{"All", {0, 1, 2}}),
                         [](const auto& test) { return std::string(test.param.title); });

struct Program {
  const char* title;
  std::string program;
  std::string name;  // as it names itself on standard error
  int status;        // of a failure outside the report
  std::vector<std::string> arguments;
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.title; }

class LowMemory : public ::testing::TestWithParam<Program> {};

// Address-space limits from too small to start the program up to enough for
// the run, and a small stack: each run ends in an exit, never a signal or a
// core file, and one that fails outside the report says so in one line.
TEST_P(LowMemory, EndsWithItsStatusAndOneLineAtEveryLimit) {
  const Program& p = GetParam();
  const ScratchFolder folder;
  folder.write("PAGE.RA", expectedPage("PARIS", "500", 10));
  int outOfMemory = 0;
  bool succeeded = false;
  for (rlim_t limit = 1 << 20; limit <= rlim_t{64} << 20 && !succeeded; limit += 64 << 10) {
    SCOPED_TRACE(std::to_string(limit) + " bytes");
    BinaryOptions options;
    options.program = p.program;
    options.arguments = p.arguments;
    options.limits = {{RLIMIT_AS, limit}};
    const auto result = runBinary(folder.path(), options);
    ASSERT_EQ(result.signal, 0);
    // Too small for the loader, before the program begins (neither program
    // ever ends with 127).
    if (result.status == 127) continue;
    if (result.status == 0) {
      succeeded = true;
    } else if (result.status == p.status) {
      EXPECT_TRUE(result.errors.starts_with(p.name + ": ")) << result.errors;
      EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
      outOfMemory += result.errors == p.name + ": Not enough memory\n";
    } else {
      // A failure in the report, which says so itself.
      EXPECT_EQ(result.status, 1) << result.errors;
      EXPECT_NE(result.output.find("UNKNOWN ERROR!"), std::string::npos);
    }
  }
  EXPECT_TRUE(succeeded);
  EXPECT_GT(outOfMemory, 0);
  for (const auto& name : folder.names()) EXPECT_FALSE(name.starts_with("core")) << name;

  // A stack that cannot grow as far as a run may need is found out at once
  // (with few arguments, which must fit in a quarter of it).
  BinaryOptions options;
  options.program = p.program;
  options.arguments = {p.arguments.front()};
  options.limits = {{RLIMIT_STACK, 64 << 10}};
  const auto result = runBinary(folder.path(), options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, p.status);
  EXPECT_EQ(result.errors, p.name + ": Not enough memory\n");
}

std::vector<std::string> manyWords() {
  std::vector<std::string> words = {"/N=X"};
  words.insert(words.end(), 20000, "PARIS");
  return words;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, LowMemory,
    ::testing::Values(
        Program{"Ditdahs", DITDAHS_BINARY, "ditdahs", 255, manyWords()},
        Program{"Preview", DITDAHS_PREVIEW_BINARY, "ditdahs-preview", 2, {"PAGE.RA", "page.wav"}}),
    [](const auto& test) { return std::string(test.param.title); });

#endif  // DITDAHS_SANITIZED

}  // namespace
}  // namespace ditdahs
