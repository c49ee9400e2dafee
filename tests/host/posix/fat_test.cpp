// PAGE.RA on a FAT disk, as a sysop's DOS partition or a disk shared with
// DOSBox is mounted: through FUSE, where files have no owners, no permissions
// of their own and no unnamed files.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "host/posix/fuse_mount.h"
#include "host/posix/replacement_support.h"
#include "support/binary.h"
#include "support/expected_page.h"

namespace ditdahs {
namespace {

using testing::BinaryOptions;
using testing::expectedPage;
using testing::kQuietSanitizers;
using testing::programOnPath;
using testing::runBinary;
using testing::ScratchFolder;

const std::string kOldPage = "the old page\r\n";

// A 16 MB FAT disk image made by mkfs.vfat and mounted with fusefat -o rw+
// (testing::FuseMount), unmounted when it goes. Where any of that is
// missing, why it is.
class FatDisk {
 public:
  FatDisk() {
    const std::string mkfs =
        programOnPath("mkfs.vfat").empty() ? "/usr/sbin/mkfs.vfat" : programOnPath("mkfs.vfat");
    if (::access(mkfs.c_str(), X_OK) != 0) {
      missing_ = "needs mkfs.vfat (dosfstools)";
      return;
    }
    const std::string image = (place_ / "fat.img").string();
    std::filesystem::create_directory(disk());
    std::ofstream(image).close();
    std::filesystem::resize_file(image, 16 << 20);
    BinaryOptions options;
    options.program = mkfs;
    options.arguments = {image};
    if (runBinary(place_.path(), options).status != 0) {
      missing_ = "mkfs.vfat failed";
      return;
    }
    mount_.emplace("fusefat", std::vector<std::string>{"-f", "-o", "rw+", image, disk().string()},
                   disk());
    missing_ = mount_->missing();
  }

  const std::string& missing() const { return missing_; }
  std::filesystem::path disk() const { return place_ / "disk"; }

 private:
  ScratchFolder place_;
  std::optional<testing::FuseMount> mount_;  // gone before the folder it is in
  std::string missing_;
};

class FatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fat.missing().empty()) DITDAHS_LACKING(fat.missing());
  }

  testing::BinaryRun run(const std::string& name, BinaryOptions options = {}) {
    options.arguments = {"/N=" + name};
    options.environment.push_back("RA=" + ra.path().string());
    options.environment.push_back(kQuietSanitizers);
    return runBinary(fat.disk(), options);
  }

  std::string page() const { return testing::readFile(fat.disk() / "PAGE.RA"); }

  ScratchFolder ra;
  FatDisk fat;
};

TEST_F(FatTest, APageIsWrittenAndNothingElseIsLeft) {
  // A first page, then two over it; the second run's page is the old one.
  for (const std::string name : {"SOS", "E", "T"}) {
    SCOPED_TRACE(name);
    const auto result = run(name);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(page(), expectedPage(name, "500", 10));
    EXPECT_EQ(ScratchFolder::namesIn(fat.disk()), std::vector<std::string>{"PAGE.RA"});
  }
}

struct FatFailure {
  const char* what;
  std::vector<std::string> strace;  // arguments of strace that make it fail; none for a limit
  bool limitFileSize;
  bool firstPageToo;  // else it fails only over an old page
};

class FatFailing : public FatTest, public ::testing::WithParamInterface<FatFailure> {};

TEST_P(FatFailing, AFailureOnceTheNewFileExistsLeavesOnlyTheOldPage) {
  const auto& failure = GetParam();
  BinaryOptions options;
  if (failure.limitFileSize) options.fileSizeLimit = 100;
  if (!failure.strace.empty()) {
    options.wrapper = testing::underStrace(failure.strace);
    if (options.wrapper.empty()) DITDAHS_LACKING("needs strace");
  }
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "over an old page" : "a first page");
    if (!old && !failure.firstPageToo) continue;
    if (old) {
      ASSERT_EQ(run("E").status, 0);
    }
    const auto result = run("PARIS", options);
    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_NE(result.errors.find("ditdahs: "), std::string::npos);
    if (old) {
      EXPECT_EQ(page(), expectedPage("E", "500", 10));
      EXPECT_EQ(ScratchFolder::namesIn(fat.disk()), std::vector<std::string>{"PAGE.RA"});
    } else {
      EXPECT_EQ(ScratchFolder::namesIn(fat.disk()), std::vector<std::string>{});
    }
  }
}

// fusefat renames a page over another in steps, so that runs at once find
// the page gone, or another in its place, between their first look and
// their rename: none of them fails for that, and the page is one run's,
// whole.
TEST_F(FatTest, TwentyRunsAtOnceEachWriteTheirPage) {
  ASSERT_EQ(run("E").status, 0);
  std::vector<std::string> pages;
  for (int n = 0; n < 20; ++n) pages.push_back(expectedPage("N" + std::to_string(n), "500", 10));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto runs = testing::runAtOnce(fat.disk(), 20, [&](int n) {
      BinaryOptions options;
      options.arguments = {"/N=N" + std::to_string(n)};
      options.environment = {"RA=" + ra.path().string(), kQuietSanitizers};
      return options;
    });
    for (const auto& each : runs) EXPECT_EQ(each.status, 0) << each.errors;
    EXPECT_EQ(ScratchFolder::namesIn(fat.disk()), std::vector<std::string>{"PAGE.RA"});
    EXPECT_NE(std::find(pages.begin(), pages.end(), page()), pages.end()) << page();
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FatFailing,
    ::testing::Values(
        FatFailure{"FileSizeLimit", {}, true, true},
        // Before the new file is written: its permissions, kept from the old page's.
        FatFailure{
            "Permissions", {"-e", "trace=fchmod", "-e", "inject=fchmod:error=EIO"}, false, false},
        FatFailure{
            "Flush", {"-e", "trace=fdatasync", "-e", "inject=fdatasync:error=EIO"}, false, true},
        FatFailure{
            "Rename", {"-e", "trace=renameat", "-e", "inject=renameat:error=EIO"}, false, true}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace ditdahs
