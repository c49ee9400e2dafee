// ditdahs-preview as a sysop runs it, on a page the utility wrote.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/binary.h"
#include "support/pages.h"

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

BinaryOptions preview(std::vector<std::string> arguments) {
  BinaryOptions options;
  options.program = DITDAHS_PREVIEW_BINARY;
  options.arguments = std::move(arguments);
  return options;
}

TEST(PreviewBinary, NeverWritesItsSoundOverThePage) {
  const ScratchFolder folder;
  const std::string page = ";page\r\nTONE 500 10\r\nWAIT 10\r\n";
  folder.write("PAGE.RA", page);
  std::filesystem::create_directory(folder / "sub");
  std::filesystem::create_hard_link(folder / "PAGE.RA", folder / "sub" / "HARD.RA");
  std::filesystem::create_symlink("PAGE.RA", folder / "link.wav");
  std::filesystem::create_symlink("link.wav", folder / "chain.wav");
  std::filesystem::create_directory_symlink(".", folder / "here");
  const auto names = folder.names();
  const std::string absolute = (folder / "PAGE.RA").string();
  const std::string parent = "../" + folder.path().filename().string() + "/PAGE.RA";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"PAGE.RA", "PAGE.RA"},       {"PAGE.RA", "./PAGE.RA"},    {"PAGE.RA", absolute},
      {"PAGE.RA", parent},          {"PAGE.RA", "sub/HARD.RA"},  {"PAGE.RA", "link.wav"},
      {"PAGE.RA", "chain.wav"},     {"PAGE.RA", "here/PAGE.RA"}, {"link.wav", "PAGE.RA"},
      {"sub/HARD.RA", "chain.wav"},
  };
  for (const auto& [input, output] : cases) {
    const auto result = runBinary(folder.path(), preview({input, output}));
    EXPECT_EQ(result.status, 2) << input << " " << output;
    EXPECT_EQ(result.errors, "ditdahs-preview: " + output +
                                 ": is the page itself; name another file for its sound\n");
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(folder.read("PAGE.RA"), page);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.wav"));
    EXPECT_EQ(folder.names(), names);
  }
}

// The files a preview cannot use: each fails it with the file named and the
// system's reason, and leaves the folder as it was.
TEST(PreviewBinary, FilesItCannotUseFailNamingThemAndLeaveNothing) {
  struct Case {
    std::vector<std::string> arguments;
    bool asNobody;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"NONE.RA", "x.wav"}, false, "Cannot open NONE.RA: No such file or directory"},
      {{"DIR.RA", "x.wav"}, false, "Not an ordinary file: DIR.RA (a directory)"},
      {{"PAGE.RA", "none/x.wav"}, false, "Cannot reach none: No such file or directory"},
      {{"SECRET.RA", "y.wav"}, true, "Cannot open SECRET.RA: Permission denied"},
      {{"PAGE.RA", "x.wav"}, true, "Cannot create a file beside x.wav: Permission denied"},
  };
  const ScratchFolder folder;
  ::chmod(folder.path().c_str(), 0755);
  folder.write("PAGE.RA", ";page\r\nTONE 500 10\r\nWAIT 10\r\n");
  folder.write("SECRET.RA", ";page\r\nTONE 500 10\r\nWAIT 10\r\n");
  ::chmod((folder / "PAGE.RA").c_str(), 0644);
  ::chmod((folder / "SECRET.RA").c_str(), 0600);
  std::filesystem::create_directory(folder / "DIR.RA");
  const auto names = folder.names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    BinaryOptions options = preview(c.arguments);
    if (c.asNobody) {
      if (::geteuid() != 0) DITDAHS_LACKING("needs root, to run as another user");
      options.user = testing::RunAs{testing::kNobody, testing::kNobody, {}};
    }
    const auto result = runBinary(folder.path(), options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, "ditdahs-preview: " + c.error + "\n");
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(folder.names(), names);
  }
}

TEST(PreviewBinary, ReadsAPageOfAnySizeInLittleMemory) {
  // The page writer's page, with a comment line of 250 MB and four million
  // commands of no duration inside it.
  const ScratchFolder folder;
  const std::string name = "PARIS PARIS PARIS";
  const std::string written = testing::writtenPage(name, "20", "800");
  const auto commands = written.find("\r\nTONE") + 2;
  {
    std::ofstream page(folder / "PAGE.RA", std::ios::binary);
    page << written.substr(0, commands) << ';';
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 250; ++i) page << block;
    page << "\r\n";
    std::string nothing;
    for (int i = 0; i < 1 << 20; ++i) nothing += "WAIT 0\r\n";
    for (int i = 0; i < 4; ++i) page << nothing;
    page << written.substr(commands);
  }
  ASSERT_GT(std::filesystem::file_size(folder / "PAGE.RA"), 280'000'000u);
  for (const bool writing : {false, true}) {
    const auto result =
        runBinary(folder.path(), preview(writing ? std::vector<std::string>{"PAGE.RA", "paris.wav"}
                                                 : std::vector<std::string>{"PAGE.RA"}));
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.output.find("Keys: " + name + "\n"), std::string::npos) << result.output;
    EXPECT_LT(result.peakMemoryKiB, 64 * 1024);
  }
  EXPECT_EQ(folder.read("paris.wav").substr(0, 4), "RIFF");
}

}  // namespace
}  // namespace ditdahs
