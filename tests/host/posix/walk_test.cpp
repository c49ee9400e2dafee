// Walks on a real file system, in this process: which file each path and
// each DOS name reaches, and that no system call failing on the way ever
// lands a walk on another file, or past a link it may not follow.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/posix/faulty_calls.h"
#include "host/posix/posix_walk.h"
#include "support/binary.h"

namespace ditdahs {
namespace {

using posix::Call;
using posix::WalkEnd;
using testing::FaultyCalls;
using testing::kNobody;
using testing::openDescriptors;
using testing::ScratchFolder;
using Outcome = WalkEnd::Outcome;

struct Walked {
  const char* title;
  std::vector<std::string> names;  // DOS names from the top folder, when given
  std::string path;                // else this path, from the top folder as ""
  Outcome outcome;
  // Reached: the file, from the top folder (what a link there stands for is
  // followed); absent: the folder and the name to be made in it.
  std::string place;
  // Reached, absent, noFolder: the path as followed; refused: the problem.
  // "{top}" stands for the top folder's path, "{fd}" for the descriptor
  // that holds the top folder's target/file open.
  std::string text;
  int error = 0;  // noFolder: why
  bool needsRoot = false;
};

void PrintTo(const Walked& walked, std::ostream* out) { *out << walked.title; }

std::string replaced(std::string text, const std::string& what, const std::string& by) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size())) {
    text.replace(at, what.size(), by);
  }
  return text;
}

// The top folder:
//   target/file, target/fifo
//   case/page.ra                       dir/PAGE.RA/ and dir/page.ra
//   linked/PAGE.RA -> ../target/file   and linked/page.ra
//   tofifo/PAGE.RA -> ../target/fifo   and tofifo/page.ra
//   absolute/PAGE.RA -> {top}/target/file
//   through/cfg -> ../target
//   chain/l1 -> l2 ... l40 -> ../target/file, chain/m1 -> ... m41 -> ../target/file
// and, as root, folders where links of the user nobody stand:
//   shared/ (sticky, everyone writes; root's): planted -> ../target/file,
//     cfg -> ../target, PAGE.RA -> ../target/file (all nobody's), page.ra,
//     own -> ../target/file (root's)
//   nobodys/ (the same, but nobody's own): planted -> ../target/file
//   group/ (sticky, the group writes): planted -> ../target/file
//   open/ (everyone writes, not sticky): planted -> ../target/file
//   lower/ (as shared/): page.ra -> ../target/file (nobody's), alone
class Walks : public ::testing::TestWithParam<Walked> {
 protected:
  void SetUp() override {
    if (GetParam().needsRoot && ::geteuid() != 0) {
      DITDAHS_LACKING("needs root, to make links of another user");
    }
    ::chmod(top.path().c_str(), 0755);
    for (const char* name : {"target", "case", "dir", "dir/PAGE.RA", "linked", "tofifo", "absolute",
                             "through", "chain"}) {
      std::filesystem::create_directory(top / name);
    }
    top.write("target/file", "the target\n");
    ASSERT_EQ(::mkfifo((top / "target/fifo").c_str(), 0644), 0);
    for (const char* name : {"case", "dir", "linked", "tofifo"}) {
      top.write(std::string(name) + "/page.ra", std::string(name) + "\n");
    }
    link("../target/file", "linked/PAGE.RA");
    link("../target/fifo", "tofifo/PAGE.RA");
    link((top / "target/file").string(), "absolute/PAGE.RA");
    link("../target", "through/cfg");
    chain("l", 40);
    chain("m", 41);
    if (::geteuid() == 0) {
      struct Shared {
        const char* name;
        mode_t mode;
        uid_t owner;
        const char* planted;  // nobody's link to ../target/file
      };
      for (const auto& [name, mode, owner, planted] :
           {Shared{"shared", 01777, 0, "planted"}, Shared{"nobodys", 01777, kNobody, "planted"},
            Shared{"group", 01775, 0, "planted"}, Shared{"open", 0777, 0, "planted"},
            Shared{"lower", 01777, 0, "page.ra"}}) {
        std::filesystem::create_directory(top / name);
        ASSERT_EQ(::chmod((top / name).c_str(), mode), 0);
        ASSERT_EQ(::chown((top / name).c_str(), owner, owner), 0);
        link("../target/file", std::string(name) + "/" + planted, kNobody);
      }
      link("../target", "shared/cfg", kNobody);
      link("../target/file", "shared/PAGE.RA", kNobody);
      link("../target/file", "shared/own");
      top.write("shared/page.ra", "shared\n");
    }
    target_ = ::open((top / "target/file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(target_, 0);
    here_ = ::open(top.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(here_, 0);
  }

  void TearDown() override {
    if (target_ >= 0) ::close(target_);
    if (here_ >= 0) ::close(here_);
  }

  // A link of this user's, or of owner's when given.
  void link(const std::string& to, const std::string& name,
            std::optional<uid_t> owner = std::nullopt) {
    std::filesystem::create_symlink(to, top / name);
    if (owner) {
      ASSERT_EQ(::lchown((top / name).c_str(), *owner, *owner), 0);
    }
  }

  // prefix1 -> prefix2 -> ... -> prefixN -> ../target/file: N links.
  void chain(const std::string& prefix, int links) {
    for (int i = 1; i < links; ++i) {
      link(prefix + std::to_string(i + 1), "chain/" + prefix + std::to_string(i));
    }
    link("../target/file", "chain/" + prefix + std::to_string(links));
  }

  std::string expanded(const std::string& text) const {
    return replaced(replaced(text, "{top}", top.path().string()), "{fd}", std::to_string(target_));
  }

  // The walk of the case, from the top folder: DOS names as the host finds
  // them (its path shown), a path as given.
  WalkEnd walk(posix::SystemCalls& calls) const {
    const Walked& c = GetParam();
    if (!c.names.empty()) {
      return posix::walkNames(calls, posix::WalkStart{here_, true, top.path().string()}, c.names);
    }
    return posix::walkPath(calls, posix::WalkStart{here_, true, ""}, expanded(c.path));
  }

  // The status of what is at path, from the top folder; a link's own.
  struct stat statusOf(const std::string& path, bool ownStatus = false) const {
    struct stat info {};
    const auto full = top / path;
    EXPECT_EQ(ownStatus ? ::lstat(full.c_str(), &info) : ::stat(full.c_str(), &info), 0) << path;
    return info;
  }

  // Whether end is where the case says; exactly, naming it as the case says,
  // or else by another way there (where a link of /proc was followed by its
  // text, as it is when the system cannot say what file system holds it).
  void expectAsTheCaseSays(const WalkEnd& end, bool exactly) const {
    const Walked& c = GetParam();
    ASSERT_EQ(end.outcome, c.outcome) << end.problem;
    if (c.outcome == Outcome::refused) {
      if (exactly) {
        EXPECT_EQ(end.problem, expanded(c.text));
      }
      return;
    }
    if (exactly) {
      EXPECT_EQ(end.shown, expanded(c.text));
    }
    if (c.outcome == Outcome::noFolder) {
      EXPECT_EQ(end.error, c.error);
      return;
    }
    const auto place = std::filesystem::path(c.place);
    struct stat info {};
    if (c.outcome == Outcome::absent) {
      ASSERT_EQ(::fstat(end.folder, &info), 0);
      EXPECT_EQ(info.st_ino, statusOf(place.parent_path()).st_ino);
      EXPECT_EQ(end.name, place.filename());
      return;
    }
    const struct stat file = statusOf(c.place);
    EXPECT_EQ(end.info.st_ino, file.st_ino);
    EXPECT_EQ(end.info.st_dev, file.st_dev);
    ASSERT_EQ(::fstat(end.object.fd(), &info), 0);
    EXPECT_EQ(info.st_ino, file.st_ino);
    if (exactly) {
      EXPECT_EQ(end.jumped, c.path.starts_with("/proc/"));
    }
    if (!end.jumped) {
      // The folder and the name are the file's own, never a link's.
      ASSERT_EQ(::fstatat(end.folder, end.name.c_str(), &info, AT_SYMLINK_NOFOLLOW), 0);
      EXPECT_EQ(info.st_ino, file.st_ino);
      EXPECT_EQ(info.st_dev, file.st_dev);
    }
  }

  ScratchFolder top;

 private:
  int target_ = -1;
  int here_ = -1;
};

TEST_P(Walks, ReachTheFileTheirRulesTake) {
  posix::SystemCalls calls;
  const std::size_t before = openDescriptors();
  expectAsTheCaseSays(walk(calls), true);
  EXPECT_EQ(openDescriptors(), before);
}

// Each call of the walk fails in turn: the walk then comes to the same end
// as without the failure (a failure that does no harm), or refuses, naming
// the system's reason; it never comes to another file, to a name that is
// not there, or past a link it refuses without the failure. Whatever it
// opened it lets go of.
TEST_P(Walks, EachCallFailedInTurnReachesTheSameFileOrRefusesSayingWhy) {
  FaultyCalls counted;
  const WalkEnd plain = walk(counted);
  ASSERT_EQ(plain.outcome, GetParam().outcome) << plain.problem;
  for (std::size_t kind = 0; kind < posix::kCallKinds; ++kind) {
    const Call call = static_cast<Call>(kind);
    // Linux closes a descriptor whatever close returns, which a failure
    // here cannot: and nothing a walk does depends on it.
    if (call == Call::close) continue;
    for (const int error : {EIO, EACCES}) {
      for (int n = 1; n <= counted.made(call); ++n) {
        SCOPED_TRACE(std::string(posix::callName(call)) + " #" + std::to_string(n) +
                     " failing with " + ::strerrordesc_np(error));
        const std::size_t before = openDescriptors();
        {
          FaultyCalls calls(call, n, error);
          const WalkEnd end = walk(calls);
          if (end.outcome == Outcome::refused) {
            if (plain.outcome != Outcome::refused) {
              EXPECT_TRUE(end.problem.ends_with(std::string(": ") + std::strerror(error)))
                  << end.problem;
            }
          } else {
            expectAsTheCaseSays(end, false);
          }
        }
        EXPECT_EQ(openDescriptors(), before);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Walks,
    ::testing::Values(
        Walked{"ANameInAnotherCase",
               {"case", "PAGE.RA"},
               "",
               Outcome::reached,
               "case/page.ra",
               "{top}/case/page.ra"},
        Walked{"AFolderInAnotherCase",
               {"CASE", "PAGE.RA"},
               "",
               Outcome::reached,
               "case/page.ra",
               "{top}/case/page.ra"},
        Walked{"AFileBeforeADirectory",
               {"dir", "PAGE.RA"},
               "",
               Outcome::reached,
               "dir/page.ra",
               "{top}/dir/page.ra"},
        // The exact spelling first among files, a link to one counting as one.
        Walked{"ALinkToAFileBeforeAnotherSpelling",
               {"linked", "PAGE.RA"},
               "",
               Outcome::reached,
               "target/file",
               "{top}/linked/../target/file"},
        Walked{"AFileBeforeALinkToAFifo",
               {"tofifo", "PAGE.RA"},
               "",
               Outcome::reached,
               "tofifo/page.ra",
               "{top}/tofifo/page.ra"},
        Walked{"AnAbsoluteLink",
               {"absolute", "PAGE.RA"},
               "",
               Outcome::reached,
               "target/file",
               "{top}/target/file"},
        Walked{"AFolderLinkOnTheWay",
               {},
               "through/cfg/file",
               Outcome::reached,
               "target/file",
               "through/../target/file"},
        Walked{"AnAbsentName", {}, "case/new.wav", Outcome::absent, "case/new.wav", "case/new.wav"},
        Walked{"AFolderThatIsNotThere", {}, "none/new.wav", Outcome::noFolder, "", "none", ENOENT},
        Walked{"ADosFolderThatIsNotThere",
               {"none", "PAGE.RA"},
               "",
               Outcome::noFolder,
               "",
               "{top}/none",
               ENOENT},
        Walked{"AFileOnTheWay",
               {},
               "target/file/new.wav",
               Outcome::noFolder,
               "",
               "target/file",
               ENOTDIR},
        Walked{"AnOpenFileByItsDescriptor",
               {},
               "/proc/self/fd/{fd}",
               Outcome::reached,
               "target/file",
               "/proc/self/fd/{fd}"},
        Walked{"AnOpenFileOnTheWayByItsDescriptor",
               {},
               "/proc/self/fd/{fd}/new.wav",
               Outcome::noFolder,
               "",
               "/proc/self/fd/{fd}",
               ENOTDIR},
        Walked{
            "FortyLinks", {}, "chain/l1", Outcome::reached, "target/file", "chain/../target/file"},
        Walked{"FortyOneLinks",
               {},
               "chain/m1",
               Outcome::refused,
               "",
               "Cannot reach chain/m41: Too many levels of symbolic links"},
        Walked{"ALinkAnotherUserPlanted",
               {},
               "shared/planted",
               Outcome::refused,
               "",
               "Not following shared/planted: a link that another user made in a shared folder",
               0,
               true},
        Walked{"AFolderLinkAnotherUserPlanted",
               {},
               "shared/cfg/file",
               Outcome::refused,
               "",
               "Not following shared/cfg: a link that another user made in a shared folder",
               0,
               true},
        Walked{"AFileBeforeALinkAnotherUserPlanted",
               {"shared", "PAGE.RA"},
               "",
               Outcome::reached,
               "shared/page.ra",
               "{top}/shared/page.ra",
               0,
               true},
        Walked{"ALinkAnotherUserPlantedInAnotherSpelling",
               {"lower", "PAGE.RA"},
               "",
               Outcome::refused,
               "",
               "Not following {top}/lower/page.ra: a link that another user made in a shared "
               "folder",
               0,
               true},
        Walked{"TheRunnersOwnLink",
               {},
               "shared/own",
               Outcome::reached,
               "target/file",
               "shared/../target/file",
               0,
               true},
        Walked{"ALinkOfTheSharedFoldersOwner",
               {},
               "nobodys/planted",
               Outcome::reached,
               "target/file",
               "nobodys/../target/file",
               0,
               true},
        Walked{"ALinkInAStickyFolderOnlyItsGroupWrites",
               {},
               "group/planted",
               Outcome::reached,
               "target/file",
               "group/../target/file",
               0,
               true},
        Walked{"ALinkInAFolderEveryoneWritesThatIsNotSticky",
               {},
               "open/planted",
               Outcome::reached,
               "target/file",
               "open/../target/file",
               0,
               true}),
    [](const auto& test) { return std::string(test.param.title); });

// An entry that goes while the folder is ranked (another node removes it) is
// passed over, and the walk takes the next.
TEST(Walk, PassesOverAnEntryThatGoesWhileItsFolderIsRanked) {
  const ScratchFolder top;
  top.write("page.ra", "stays\n");
  top.write("Page.Ra", "goes\n");  // the lowest spelling: taken while it is there
  const int here = ::open(top.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(here, 0);
  const posix::WalkStart start{here, true, top.path().string()};
  for (const bool goes : {false, true}) {
    SCOPED_TRACE(goes ? "Page.Ra removed as the first entry is looked at" : "both there");
    FaultyCalls calls;
    calls.before = [&](Call call) {
      if (goes && call == Call::fstatat) std::filesystem::remove(top / "Page.Ra");
    };
    const WalkEnd end = posix::walkNames(calls, start, {"PAGE.RA"});
    ASSERT_EQ(end.outcome, Outcome::reached) << end.problem;
    EXPECT_EQ(end.name, goes ? "page.ra" : "Page.Ra");
    EXPECT_EQ(end.shown, (top / end.name).string());
  }
  ::close(here);
}

}  // namespace
}  // namespace ditdahs

namespace ditdahs {
namespace {

// Kept out of the runs until the walk takes a slash at the end of a path as
// the kernel does: the path names a folder, so "file/" is no file (ENOTDIR)
// and "new.wav/" is no name a file can be made under. Today the last slash
// is dropped: ditdahs-preview reads PAGE.RA/ as PAGE.RA and writes the sound
// for out.wav/ to a file out.wav.
TEST(Walk, APathEndingInASlashNamesAFolder) {
  const ScratchFolder top;
  top.write("file", "a file\n");
  const int here = ::open(top.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(here, 0);
  posix::SystemCalls calls;
  const posix::WalkStart start{here, true, ""};
  const WalkEnd file = posix::walkPath(calls, start, "file/");
  EXPECT_NE(file.outcome, Outcome::reached);
  EXPECT_EQ(file.error, ENOTDIR);
  EXPECT_NE(posix::walkPath(calls, start, "new.wav/").outcome, Outcome::absent);
  ::close(here);
}

}  // namespace
}  // namespace ditdahs
