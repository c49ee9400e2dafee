// The Linux host's places: each holds the folders its lookup found, for as
// long as it lives and no longer.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/posix/posix_host.h"
#include "support/binary.h"

namespace ditdahs {
namespace {

using testing::ScratchFolder;

// The descriptors this process has open.
std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// A host of this process, standing in folder.
class PlacesTest : public ::testing::Test {
 protected:
  PlacesTest() : here_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(::chdir(folder.path().c_str()), 0);
  }
  ~PlacesTest() override {
    EXPECT_EQ(::fchdir(here_), 0);
    ::close(here_);
  }

  ScratchFolder folder;
  posix::SystemCalls calls;

 private:
  int here_;
};

TEST_F(PlacesTest, LetGoOfWhatTheyHoldWhenTheyGo) {
  std::filesystem::create_directories(folder / "RA" / "DEEP");
  folder.write("RA/DEEP/VIP.CTL", "JOHN DOE\r\n");
  char name[] = "ditdahs";
  char* argv[] = {name, nullptr};
  PosixHost host(1, argv, calls);
  host.placeOf(DosName::written("PAGE.RA"));  // the current folder, held from here on
  const std::size_t before = openDescriptors();
  for (int i = 0; i < 3; ++i) {
    host.placeOf(DosName::written("RA/DEEP/VIP.CTL"));
    host.placeOfPath("RA/DEEP/NONE");
    EXPECT_TRUE(host.findOrdinaryFile(DosName::written("ra/deep/vip.ctl")).found);
    EXPECT_EQ(openDescriptors(), before) << "after round " << i;
  }
  // While a place lives, it holds the file's folder, whatever is put at its
  // path meanwhile.
  const auto list = host.findOrdinaryFile(DosName::written("RA/DEEP/VIP.CTL"));
  ASSERT_TRUE(list.found);
  std::filesystem::rename(folder / "RA", folder / "MOVED");
  std::filesystem::create_directories(folder / "RA" / "DEEP");
  folder.write("RA/DEEP/VIP.CTL", "MARY SMITH\r\n");
  const auto file = host.openForReading(*list.place);
  EXPECT_EQ(file->read(), "JOHN DOE\r\n");
  file->close();
}

}  // namespace
}  // namespace ditdahs
