// What a run killed outright leaves beside PAGE.RA, and which later run
// removes it: only what is shown to be a leftover, never a live run's page.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "host/posix/fuse_mount.h"
#include "host/posix/replacement_support.h"
#include "support/binary.h"
#include "support/expected_page.h"

namespace ditdahs {
namespace {

using testing::BinaryOptions;
using testing::expectedPage;
using testing::hiddenNamesIn;
using testing::kQuietSanitizers;
using testing::runBinary;
using testing::ScratchFolder;
using testing::underStrace;

const std::string kOldPage = "the old page\r\n";

// strace arguments that kill the program as it renames its new page over
// the old one.
const std::vector<std::string> kKilledAtItsRename = {"-e", "trace=renameat", "-e",
                                                     "inject=renameat:signal=SIGKILL"};

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

testing::BinaryRun page(const ScratchFolder& folder, const std::string& name,
                        BinaryOptions options = {}) {
  options.arguments = {"/N=" + name};
  options.environment.push_back(kQuietSanitizers);
  return runBinary(folder.path(), options);
}

struct Afterwards {
  const char* what;
  const char* renamedTo;  // the page's new name; none when it is removed
};

class PageRenamed : public ::testing::TestWithParam<Afterwards> {};

// A run killed at its rename over page.ra leaves .page.ra.ditdahs-*; a later
// run that finds the page as PAGE.RA, or finds none, removes it all the same,
// and leaves another page's alone.
TEST_P(PageRenamed, ALeftoverUnderTheOldNameIsRemovedByALaterRun) {
  BinaryOptions killed;
  killed.wrapper = underStrace(kKilledAtItsRename);
  if (killed.wrapper.empty()) DITDAHS_LACKING("needs strace");
  const ScratchFolder folder;
  folder.write("page.ra", kOldPage);
  folder.write(".PAGE.RB.ditdahs-0123abcd", "another page's\r\n");
  page(folder, "E", killed);
  const auto hidden = hiddenNamesIn(folder.path());
  ASSERT_EQ(hidden.size(), 2u) << ::testing::PrintToString(hidden);
  ASSERT_TRUE(hidden[1].starts_with(".page.ra.ditdahs-")) << hidden[1];
  EXPECT_EQ(folder.read("page.ra"), kOldPage);

  if (*GetParam().renamedTo != '\0') {
    std::filesystem::rename(folder / "page.ra", folder / GetParam().renamedTo);
  } else {
    std::filesystem::remove(folder / "page.ra");
  }
  testing::ageHiddenFiles(folder.path());
  const auto later = page(folder, "T");
  EXPECT_EQ(later.status, 0) << later.errors;
  EXPECT_EQ(folder.names(), (std::vector<std::string>{".PAGE.RB.ditdahs-0123abcd", "PAGE.RA"}));
  EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("T", "500", 10));
}

INSTANTIATE_TEST_SUITE_P(Leftovers, PageRenamed,
                         ::testing::Values(Afterwards{"ToUpperCase", "PAGE.RA"},
                                           Afterwards{"Removed", ""}),
                         [](const auto& test) { return std::string(test.param.what); });

struct Age {
  const char* what;
  long seconds;  // how long ago the leftover last changed; negative: ahead of the clock
  bool removed;
};

class LeftoverAge : public ::testing::TestWithParam<Age> {};

// A leftover that no run holds is removed only once it is two minutes old,
// or when its time is further ahead of the clock than that (set back after a
// power cut); a little ahead may be another machine's clock, a live run's.
TEST_P(LeftoverAge, DecidesWhetherALaterRunRemovesIt) {
  const Age& age = GetParam();
  const ScratchFolder folder;
  folder.write("PAGE.RA", kOldPage);
  const std::string leftover = ".PAGE.RA.ditdahs-0123abcd";
  folder.write(leftover, testing::cutPage());
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec then{now.tv_sec - age.seconds, now.tv_nsec};
  const timespec times[2] = {then, then};
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder / leftover).c_str(), times, 0), 0);
  const auto result = page(folder, "E");
  EXPECT_EQ(result.status, 0) << result.errors;
  std::vector<std::string> left = {"PAGE.RA"};
  if (!age.removed) left.insert(left.begin(), leftover);
  EXPECT_EQ(folder.names(), left);
}

INSTANTIATE_TEST_SUITE_P(Leftovers, LeftoverAge,
                         ::testing::Values(Age{"AMinuteOld", 60, false},
                                           Age{"TwoMinutesOld", kLeftoverSeconds, true},
                                           Age{"AMinuteAheadOfTheClock", -60, false},
                                           Age{"AnHourAheadOfTheClock", -3600, true}),
                         [](const auto& test) { return std::string(test.param.what); });

struct Contents {
  const char* what;
  std::string bytes;
  bool removed;
};

void PrintTo(const Contents& contents, std::ostream* out) { *out << contents.what; }

class LeftoverBytes : public ::testing::TestWithParam<Contents> {};

// A file of the hidden name is taken for what a killed run left only when
// its bytes begin as a page does, as far as it has any: a run killed before
// its first write leaves none.
TEST_P(LeftoverBytes, DecideWhetherItIsTheProgramsOwn) {
  const Contents& contents = GetParam();
  const ScratchFolder folder;
  folder.write("PAGE.RA", kOldPage);
  const std::string leftover = ".PAGE.RA.ditdahs-0123abcd";
  folder.write(leftover, contents.bytes);
  testing::ageHiddenFiles(folder.path());
  const auto result = page(folder, "E");
  EXPECT_EQ(result.status, 0) << result.errors;
  std::vector<std::string> left = {"PAGE.RA"};
  if (!contents.removed) left.insert(left.begin(), leftover);
  EXPECT_EQ(folder.names(), left);
  if (!contents.removed) {
    EXPECT_EQ(folder.read(leftover), contents.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Leftovers, LeftoverBytes,
                         ::testing::Values(Contents{"Empty", "", true},
                                           Contents{"APageCutOff", testing::cutPage(), true},
                                           Contents{"AWholePage", expectedPage("T", "500", 10),
                                                    true},
                                           Contents{"ThreeBytesOfAPage", ";PA", true},
                                           Contents{"SomethingElse", "hello\r\n", false},
                                           Contents{"ASound", "RIFF\x24\x00\x00\x00WAVE", false}),
                         [](const auto& test) { return std::string(test.param.what); });

// A folder append-only (chattr +a) for as long as this lives, where the file
// system allows it.
class MadeAppendOnly {
 public:
  explicit MadeAppendOnly(const std::filesystem::path& folder) : folder_(folder) {
    made_ = changeFlags(true);
  }
  ~MadeAppendOnly() {
    if (made_) changeFlags(false);
  }
  MadeAppendOnly(const MadeAppendOnly&) = delete;
  MadeAppendOnly& operator=(const MadeAppendOnly&) = delete;

  bool made() const { return made_; }

 private:
  bool changeFlags(bool appendOnly) const {
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    bool changed = false;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = appendOnly ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
      changed = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return changed;
  }

  std::filesystem::path folder_;
  bool made_ = false;
};

// No name in an append-only folder can be renamed over or removed, so no
// page there can ever be replaced: every run fails before it writes, with
// that as its cause, and leaves nothing, a first page's run too.
TEST(AppendOnly, AFolderThatOnlyGrowsFailsTheRunBeforeAnythingIsWritten) {
  for (const bool old : {true, false}) {
    SCOPED_TRACE(old ? "over an old page" : "a first page");
    const ScratchFolder folder;
    if (old) folder.write("PAGE.RA", kOldPage);
    const MadeAppendOnly appendOnly(folder.path());
    if (!appendOnly.made()) DITDAHS_LACKING("needs root on a file system with chattr +a");
    for (int run = 0; run < 2; ++run) {
      const auto result = page(folder, "E");
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.errors, "ditdahs: Cannot replace " + (folder / "PAGE.RA").string() +
                                   ": its folder " + folder.path().string() + " is append-only\n");
    }
    EXPECT_EQ(folder.names(),
              old ? std::vector<std::string>{"PAGE.RA"} : std::vector<std::string>{});
    EXPECT_EQ(folder.read("PAGE.RA"), old ? kOldPage : "");
  }
}

// Runs until condition holds, asked every half millisecond for at most ten
// seconds; whether it did.
template <typename Condition>
bool waitFor(Condition condition) {
  for (int wait = 0; wait < 20000; ++wait) {
    if (condition()) return true;
    ::usleep(500);
  }
  return condition();
}

// A folder seen twice: as it is, and through bindfs, which has no unnamed
// files (a new page takes a hidden name there) and keeps the locks taken
// through it to itself, as a second mount of a network folder does.
class ThroughBindfs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(real());
    std::filesystem::create_directory(view());
    mount_.emplace("bindfs", std::vector<std::string>{"-f", real().string(), view().string()},
                   view());
    if (!mount_->missing().empty()) DITDAHS_LACKING(mount_->missing());
  }
  void TearDown() override { mount_.reset(); }

  std::filesystem::path real() const { return place_ / "real"; }
  std::filesystem::path view() const { return place_ / "view"; }

  ScratchFolder place_;
  std::optional<testing::FuseMount> mount_;
};

// A run through bindfs (no unnamed files there: its new page has a hidden
// name) is held up in its flush while a run in the folder itself sweeps: the
// lock it holds is not seen there, but its file is too young to be a
// leftover.
TEST_F(ThroughBindfs, ARunHeldUpInItsFlushKeepsItsPageWhileTheOtherViewSweeps) {
  BinaryOptions held;
  held.wrapper =
      underStrace({"-e", "trace=fdatasync", "-e", "inject=fdatasync:delay_enter=1000000"});
  if (held.wrapper.empty()) DITDAHS_LACKING("needs strace");
  writeFile(real() / "PAGE.RA", kOldPage);
  const std::string whole = expectedPage("SOS", "500", 10);
  auto writing = std::async(std::launch::async, [&] {
    held.arguments = {"/N=SOS"};
    held.environment = {kQuietSanitizers};
    return runBinary(view(), held);
  });
  std::vector<std::string> hidden;
  ASSERT_TRUE(waitFor([&] {
    hidden = hiddenNamesIn(real());
    std::error_code error;
    return hidden.size() == 1 &&
           std::filesystem::file_size(real() / hidden[0], error) == whole.size();
  })) << "the held run's file never showed whole";

  BinaryOptions sweeping;
  sweeping.arguments = {"/N=E"};
  sweeping.environment = {kQuietSanitizers};
  const auto swept = runBinary(real(), sweeping);
  EXPECT_EQ(swept.status, 0) << swept.errors;
  const auto result = writing.get();
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(ScratchFolder::namesIn(real()), std::vector<std::string>{"PAGE.RA"});
  EXPECT_EQ(testing::readFile(real() / "PAGE.RA"), whole);
}

// Runs at once through FUSE rename their pages over each other between a
// run's first look at the page and its own rename: none of them fails for
// that, and the page is one run's, whole.
TEST_F(ThroughBindfs, TwentyRunsAtOnceEachWriteTheirPage) {
  writeFile(real() / "PAGE.RA", kOldPage);
  std::vector<std::string> pages;
  for (int n = 0; n < 20; ++n) pages.push_back(expectedPage("N" + std::to_string(n), "500", 10));
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto runs = testing::runAtOnce(view(), 20, [](int n) {
      BinaryOptions options;
      options.arguments = {"/N=N" + std::to_string(n)};
      options.environment = {kQuietSanitizers};
      return options;
    });
    for (const auto& run : runs) EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ScratchFolder::namesIn(real()), std::vector<std::string>{"PAGE.RA"});
    const std::string page = testing::readFile(real() / "PAGE.RA");
    EXPECT_NE(std::find(pages.begin(), pages.end(), page), pages.end()) << page;
    if (::testing::Test::HasFailure()) return;
  }
}

// Under umask 0777 a first page's own permissions are none at all; the new
// file stays its writer's to read and write until it has the page's name,
// so that a run killed at its rename leaves a file its owner can open, and
// a later run of the same user removes it.
TEST_F(ThroughBindfs, AFirstPageKilledAtItsRenameLeavesAFileItsOwnerCanRemove) {
  BinaryOptions killed;
  killed.wrapper = underStrace(kKilledAtItsRename);
  const std::string test = testing::programOnPath("test");
  if (killed.wrapper.empty() || test.empty()) DITDAHS_LACKING("needs strace and test");
  ::chmod(place_.path().c_str(), 0755);
  ASSERT_EQ(::chown(real().c_str(), testing::kNobody, testing::kNogroup), 0);
  const testing::RunAs nobody{testing::kNobody, testing::kNogroup, {}};
  killed.user = nobody;
  killed.umask = 0777;
  killed.arguments = {"/N=E"};
  killed.environment = {kQuietSanitizers};
  runBinary(view(), killed);
  const auto hidden = hiddenNamesIn(real());
  ASSERT_EQ(hidden.size(), 1u) << ::testing::PrintToString(hidden);
  const std::string leftover = (real() / hidden[0]).string();
  BinaryOptions opening;
  opening.program = test;
  opening.arguments = {"-r", leftover, "-a", "-w", leftover};
  opening.user = nobody;
  EXPECT_EQ(runBinary(real(), opening).status, 0) << "the leftover's owner cannot open it";

  testing::ageHiddenFiles(real());
  BinaryOptions later;
  later.user = nobody;
  later.umask = 0777;
  later.arguments = {"/N=T"};
  later.environment = {kQuietSanitizers};
  const auto result = runBinary(view(), later);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(ScratchFolder::namesIn(real()), std::vector<std::string>{"PAGE.RA"});
  struct stat info {};
  ASSERT_EQ(::stat((real() / "PAGE.RA").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0u);
  EXPECT_EQ(testing::readFile(real() / "PAGE.RA"), expectedPage("T", "500", 10));
}

}  // namespace
}  // namespace ditdahs
