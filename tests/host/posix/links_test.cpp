// Links planted on the way to PAGE.RA and VIP.CTL: every link on the path,
// each folder's included, is checked before it is followed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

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

// The kernel's own rule for links in shared folders (fs.protected_symlinks)
// switched off while a test runs, so that only the program's rule stands
// between a planted link and the file behind it, and put back after. The
// tests that change it take turns (a lock), so each puts back what was there.
class KernelRuleOff {
 public:
  KernelRuleOff() {
    lock_ = ::open("/tmp/ditdahs-protected-symlinks.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock_ >= 0) ::flock(lock_, LOCK_EX);
    saved_ = value();
    if (saved_ && *saved_ != '0') set('0');
  }
  ~KernelRuleOff() {
    if (saved_ && *saved_ != '0') set(*saved_);
    if (lock_ >= 0) ::close(lock_);
  }
  KernelRuleOff(const KernelRuleOff&) = delete;
  KernelRuleOff& operator=(const KernelRuleOff&) = delete;

  bool off() const { return value() == '0'; }

 private:
  static constexpr const char* kSetting = "/proc/sys/fs/protected_symlinks";
  static std::optional<char> value() {
    const std::string text = testing::readFile(kSetting);
    if (text.empty()) return std::nullopt;
    return text[0];
  }
  static void set(char value) {
    const int fd = ::open(kSetting, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &value, 1);
    ::close(fd);
  }

  int lock_ = -1;
  std::optional<char> saved_;
};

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
  const KernelRuleOff kernelRuleOff;
  if (!kernelRuleOff.off())
    std::cerr << "fs.protected_symlinks stays on: the kernel's rule helps\n";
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
