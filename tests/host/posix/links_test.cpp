// Links planted on the way to PAGE.RA and VIP.CTL: every link on the path,
// each folder's included, is checked before it is followed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "host/posix/posix_calls.h"
#include "host/posix/posix_walk.h"
#include "support/binary.h"
#include "support/expected_page.h"

namespace ditdahs {
namespace {

using testing::BinaryOptions;
using testing::expectedPage;
using testing::kNobody;
using testing::runBinary;
using testing::ScratchFolder;

constexpr uid_t kOther = 4242;

// The program reads every link on its way and walks the link's text itself;
// it never asks the kernel to follow one. So the kernel's own rule for links
// in shared folders (fs.protected_symlinks), whatever it is set to, never
// decides a run: the tests below see the program's rule alone, by its
// message, and leave the kernel's setting as they find it.

// Counts the system calls of each kind, and makes every one.
class CountingCalls : public posix::SystemCalls {
 public:
  int count(posix::Call call) const { return counts_[static_cast<std::size_t>(call)]; }

 protected:
  int fault(posix::Call call) override {
    ++counts_[static_cast<std::size_t>(call)];
    return 0;
  }

 private:
  std::array<int, posix::kCallKinds> counts_{};
};

// shared/cfg -> ../secret, in a folder that is sticky and writable by
// everyone, like /tmp: the walk reads the link itself (one readlinkat more
// than the walk to secret/passwd), and follows it only when it is the
// runner's or the folder's.
TEST(WalkedLinks, AreReadByTheProgramAndFollowedByItsOwnRule) {
  if (::geteuid() != 0) DITDAHS_LACKING("needs root, to give a link another owner");
  ScratchFolder top;
  std::filesystem::create_directory(top / "shared");
  std::filesystem::create_directory(top / "secret");
  ::chmod((top / "shared").c_str(), 01777);
  top.write("secret/passwd", "root:x:0:0:root:/root:/bin/sh\n");
  std::filesystem::create_symlink("../secret", top / "shared/cfg");

  CountingCalls direct;
  const posix::WalkEnd straight =
      posix::walkPath(direct, posix::WalkStart{}, (top / "secret/passwd").string());
  ASSERT_EQ(straight.outcome, posix::WalkEnd::Outcome::reached) << straight.problem;
  for (const uid_t owner : {uid_t{0}, kNobody}) {
    SCOPED_TRACE("link made by " + std::to_string(owner));
    ASSERT_EQ(::lchown((top / "shared/cfg").c_str(), owner, owner), 0);
    CountingCalls calls;
    const posix::WalkEnd end =
        posix::walkPath(calls, posix::WalkStart{}, (top / "shared/cfg/passwd").string());
    if (owner == 0) {
      EXPECT_EQ(end.outcome, posix::WalkEnd::Outcome::reached) << end.problem;
      EXPECT_EQ(calls.count(posix::Call::readlinkat), direct.count(posix::Call::readlinkat) + 1);
    } else {
      EXPECT_EQ(end.outcome, posix::WalkEnd::Outcome::refused);
      EXPECT_NE(end.problem.find("a link that another user made in a shared folder"),
                std::string::npos)
          << end.problem;
    }
  }
}

enum class File { page, list };

struct Planted {
  const char* title;
  File file;
  // The sysop's own link in the node folder, to PAGE.RA or VIP.CTL ("" for
  // none), and the RA folder. Paths that begin with "/" are taken from the
  // scratch folder, as are the others below.
  std::string ownLink;
  std::string ra;
  // The link that another user may have made in the shared folder, where it
  // points, and the path the program follows it by.
  std::string planted;
  std::string pointsTo;
  std::string followedAs;
};

void PrintTo(const Planted& planted, std::ostream* out) { *out << planted.title; }

// The scratch folder holds node/ (the sysop's), shared/ (sticky, writable by
// everyone, like /tmp) and secret/, whose passwd and VIP.CTL the planted links
// lead to. secret/ and its files are open to everyone, so that only the rule
// for links keeps a run out of them.
class PlantedLinks : public ::testing::TestWithParam<Planted> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) DITDAHS_LACKING("needs root, to run as other users");
    ::chmod(top.path().c_str(), 0755);
    for (const char* name : {"node", "shared", "secret", "secret/sub"}) {
      std::filesystem::create_directory(top / name);
    }
    ::chmod((top / "node").c_str(), 0777);
    ::chmod((top / "shared").c_str(), 01777);
    ::chmod((top / "secret").c_str(), 0777);
    ::chmod((top / "secret/sub").c_str(), 0777);
  }

  // The files behind the links, as they were before each run.
  void refresh() {
    top.write("secret/passwd", kSecret);
    top.write("secret/VIP.CTL", "JOHN DOE\r\n");
    ::chmod((top / "secret/passwd").c_str(), 0666);
    ::chmod((top / "secret/VIP.CTL").c_str(), 0644);
    if (GetParam().file == File::list) std::filesystem::remove(top / "node/PAGE.RA");
  }

  testing::BinaryRun run(uid_t runner) {
    BinaryOptions options;
    options.arguments = {"/N=John", "Doe"};
    options.environment = {"RA=" + (top / GetParam().ra).string()};
    if (runner != 0) options.user = testing::RunAs{runner, runner, {}};
    return runBinary(top / "node", options);
  }

  static constexpr const char* kSecret = "root:x:0:0:root:/root:/bin/sh\n";
  ScratchFolder top;
};

TEST_P(PlantedLinks, AreFollowedOnlyWhenTheirOwnerIsTheRunnerOrTheFolders) {
  const Planted& c = GetParam();
  auto inside = [&](const std::string& path) {
    return path.starts_with('/') ? top.path().string() + path : path;
  };
  if (!c.ownLink.empty()) {
    const char* name = c.file == File::page ? "node/PAGE.RA" : "node/VIP.CTL";
    std::filesystem::create_symlink(inside(c.ownLink), top / name);
  }
  std::filesystem::create_symlink(inside(c.pointsTo), top / c.planted);
  const std::string followedAs = (top / c.followedAs).string();

  for (const uid_t runner : {uid_t{0}, kOther}) {
    // Another user, the runner, and the shared folder's owner.
    std::vector<uid_t> owners = {kNobody, runner};
    if (runner != 0) owners.push_back(0);
    for (const uid_t owner : owners) {
      const bool follows = owner != kNobody;
      SCOPED_TRACE("run by " + std::to_string(runner) + ", link made by " + std::to_string(owner));
      refresh();
      ASSERT_EQ(::lchown((top / c.planted).c_str(), owner, owner), 0);
      const auto result = run(runner);
      const std::string refused = "ditdahs: Not following " + followedAs +
                                  ": a link that another user made in a shared folder\n";
      if (c.file == File::page) {
        EXPECT_EQ(result.status, follows ? 0 : 1) << result.errors;
        EXPECT_EQ(top.read("secret/passwd"),
                  follows ? expectedPage("JOHN DOE", "500", 10) : kSecret);
      } else {
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_NE(result.output.find(follows ? "JOHN DOE: Found!" : "JOHN DOE: Not found."),
                  std::string::npos)
            << result.output;
        EXPECT_EQ(top.read("node/PAGE.RA"),
                  expectedPage(follows ? " VIP JOHN DOE" : "JOHN DOE", "500", 10));
      }
      EXPECT_EQ(result.errors.find(refused) != std::string::npos, !follows) << result.errors;
      EXPECT_EQ(ScratchFolder::namesIn(top / "secret"),
                (std::vector<std::string>{"VIP.CTL", "passwd", "sub"}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    OnThePath, PlantedLinks,
    ::testing::Values(
        // node/PAGE.RA -> shared/cfg/passwd, where shared/cfg -> secret.
        Planted{"PageThroughAFolderLinkAbsolute", File::page, "/shared/cfg/passwd", "node",
                "shared/cfg", "/secret", "shared/cfg"},
        Planted{"PageThroughAFolderLinkRelative", File::page, "../shared/cfg/passwd", "node",
                "shared/cfg", "../secret", "node/../shared/cfg"},
        // shared/evil -> secret/sub, so that evil/.. is secret.
        Planted{"PageThroughALinkAndItsParent", File::page, "../shared/evil/../passwd", "node",
                "shared/evil", "../secret/sub", "node/../shared/evil"},
        // RA is shared, where VIP.CTL -> secret/VIP.CTL.
        Planted{"ListLinkedInTheRaFolder", File::list, "", "shared", "shared/VIP.CTL",
                "../secret/VIP.CTL", "shared/VIP.CTL"},
        Planted{"RaFolderThroughALink", File::list, "", "shared/cfg", "shared/cfg", "/secret",
                "shared/cfg"},
        Planted{"ListThroughAFolderLink", File::list, "../shared/cfg/VIP.CTL", "node", "shared/cfg",
                "../secret", "node/../shared/cfg"}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace ditdahs
