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

TEST(PreviewBinary, WritesExactlyTheFileNamed) {
  const ScratchFolder folder;
  folder.write("PAGE.RA", ";page\r\nTONE 500 10\r\nWAIT 10\r\n");
  folder.write("page.wav", "another file");
  for (const std::string name : {"Page.wav", "sub\\x.wav", "a:b.wav"}) {
    BinaryOptions preview;
    preview.program = DITDAHS_PREVIEW_BINARY;
    preview.arguments = {"PAGE.RA", name};
    const auto result = runBinary(folder.path(), preview);
    EXPECT_EQ(result.status, 0) << name << ": " << result.errors;
    EXPECT_NE(result.output.find("Wrote " + name + ": "), std::string::npos);
    EXPECT_EQ(folder.read(name).substr(0, 4), "RIFF") << name;
  }
  EXPECT_EQ(folder.read("page.wav"), "another file");
  EXPECT_EQ(folder.names(),
            (std::vector<std::string>{"PAGE.RA", "Page.wav", "a:b.wav", "page.wav", "sub\\x.wav"}));
}

}  // namespace
}  // namespace ditdahs
