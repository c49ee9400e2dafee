// What a run killed outright leaves beside PAGE.RA, and which later run
// removes it: only what is shown to be a leftover, never a live run's page.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace ditdahs
