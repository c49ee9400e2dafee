// ditdahs-preview as a sysop runs it, on a page the utility wrote.
#include <gtest/gtest.h>

#include "support/binary.h"

namespace ditdahs {
namespace {

using testing::BinaryOptions;
using testing::runBinary;
using testing::ScratchFolder;

TEST(PreviewBinary, ReadsBackARealPageAndWritesItsWave) {
  const ScratchFolder folder;
  BinaryOptions page;
  page.arguments = {"/N=Sos", "/S=20"};
  page.environment = {"RA=" + folder.path().string()};
  ASSERT_EQ(runBinary(folder.path(), page).status, 0);

  BinaryOptions preview;
  preview.program = DITDAHS_PREVIEW_BINARY;
  preview.arguments = {"PAGE.RA", "sos.wav"};
  const auto result = runBinary(folder.path(), preview);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Dot: 7 hundredths of a second\nKeys: SOS\n"), std::string::npos)
      << result.output;
  EXPECT_EQ(folder.read("sos.wav").substr(0, 4), "RIFF");
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"PAGE.RA", "sos.wav"}));
}

TEST(PreviewBinary, ABadPageLeavesNoFile) {
  const ScratchFolder folder;
  folder.write("PAGE.RA", ";page\r\nTONE 500 10\r\nWAIT ten\r\n");
  BinaryOptions preview;
  preview.program = DITDAHS_PREVIEW_BINARY;
  preview.arguments = {"PAGE.RA", "page.wav"};
  EXPECT_EQ(runBinary(folder.path(), preview).status, 2);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"PAGE.RA"});
}

}  // namespace
}  // namespace ditdahs
