// PAGE.RA on a FAT disk, as a sysop's DOS partition or a disk shared with
// DOSBox is mounted: through FUSE, where files have no owners, no permissions
// of their own and no unnamed files.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

// A 16 MB FAT disk image made by mkfs.vfat and mounted with fusefat -o rw+,
// unmounted when it goes. Where any of that is missing, why it is.
class FatDisk {
 public:
  FatDisk() {
    const std::string mkfs =
        programOnPath("mkfs.vfat").empty() ? "/usr/sbin/mkfs.vfat" : programOnPath("mkfs.vfat");
    const std::string fusefat = programOnPath("fusefat");
    fusermount_ = programOnPath("fusermount");
    if (fusermount_.empty()) fusermount_ = programOnPath("fusermount3");
    if (::access(mkfs.c_str(), X_OK) != 0 || fusefat.empty() || fusermount_.empty()) {
      missing_ = "needs mkfs.vfat (dosfstools), fusefat and fusermount (fuse)";
      return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      missing_ = "needs /dev/fuse";
      return;
    }
    const std::string image = (place_ / "fat.img").string();
    std::filesystem::create_directory(disk());
    std::ofstream(image).close();
    std::filesystem::resize_file(image, 16 << 20);
    if (command(mkfs, {image}) != 0) {
      missing_ = "mkfs.vfat failed";
      return;
    }
    if (command(fusefat, {"-o", "rw+", image, disk().string()}) != 0 || !mounted()) {
      missing_ = "FUSE cannot mount here";
      return;
    }
    mounted_ = true;
  }
  ~FatDisk() {
    if (mounted_) command(fusermount_, {"-u", disk().string()});
  }
  FatDisk(const FatDisk&) = delete;
  FatDisk& operator=(const FatDisk&) = delete;

  const std::string& missing() const { return missing_; }
  std::filesystem::path disk() const { return place_ / "disk"; }

 private:
  int command(const std::string& program, const std::vector<std::string>& arguments) {
    BinaryOptions options;
    options.program = program;
    options.arguments = arguments;
    return runBinary(place_.path(), options).status;
  }

  bool mounted() const {
    struct stat inside {};
    struct stat outside {};
    return ::stat(disk().c_str(), &inside) == 0 && ::stat(place_.path().c_str(), &outside) == 0 &&
           inside.st_dev != outside.st_dev;
  }

  ScratchFolder place_;
  std::string fusermount_;
  std::string missing_;
  bool mounted_ = false;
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
