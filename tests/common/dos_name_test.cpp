#include "common/dos_name.h"

#include <gtest/gtest.h>

namespace ditdahs {
namespace {

struct Written {
  std::string text;
  char drive;
  bool rooted;
  std::vector<std::string> names;
  std::string shownAsFolder;
};

class WrittenNames : public ::testing::TestWithParam<Written> {};

TEST_P(WrittenNames, KeepEachNameAsWritten) {
  const DosName name = DosName::written(GetParam().text);
  EXPECT_EQ(name.drive(), GetParam().drive);
  EXPECT_EQ(name.rooted(), GetParam().rooted);
  EXPECT_EQ(name.names(), GetParam().names);
  EXPECT_EQ(name.shown(), GetParam().text);
  EXPECT_EQ(name.shownAsFolder(), GetParam().shownAsFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WrittenNames,
    ::testing::Values(Written{"c:\\ra", 'c', true, {"ra"}, "C:\\RA\\"},
                      Written{"C:\\RA\\", 'C', true, {"RA"}, "C:\\RA\\"},
                      Written{"C:", 'C', false, {}, "C:\\"},
                      Written{"d:bbs\\Ra", 'd', false, {"bbs", "Ra"}, "D:BBS\\RA\\"},
                      Written{"/srv/ra", '\0', true, {"srv", "ra"}, "/SRV/RA/"},
                      Written{"/srv\\ra//x", '\0', true, {"srv", "ra", "x"}, "/SRV\\RA//X\\"},
                      Written{"PAGE.RA", '\0', false, {"PAGE.RA"}, "PAGE.RA\\"},
                      Written{"1:\\RA", '\0', false, {"1:", "RA"}, "1:\\RA\\"},
                      Written{"\\", '\0', true, {}, "\\"}));

TEST(DosName, AFolderIsWrittenWithASeparatorAtItsEnd) {
  const DosName drive = DosName::writtenFolder("C:");
  EXPECT_EQ(drive.drive(), 'C');
  EXPECT_TRUE(drive.rooted());  // the drive's root, not its current folder
  EXPECT_EQ(drive.shownAsFolder(), "C:\\");
  EXPECT_FALSE(DosName::writtenFolder("C:RA").rooted());
  EXPECT_EQ(DosName::writtenFolder("/srv/ra").shown(), "/srv/ra/");
  EXPECT_EQ(DosName::writtenFolder("C:\\RA\\").shown(), "C:\\RA\\");
  const DosName network = DosName::writtenFolder("\\\\SERVER\\RA");
  EXPECT_TRUE(network.network());
  EXPECT_EQ(network.names(), (std::vector<std::string>{"SERVER", "RA"}));
  EXPECT_FALSE(DosName::written("\\RA").network());
  EXPECT_FALSE(DosName::written("C:\\\\RA").network());
}

TEST(DosName, NamesAreJoinedInsideTheFolder) {
  EXPECT_EQ((DosName::written("c:\\ra") / "VIP.CTL").shown(), "c:\\ra\\VIP.CTL");
  EXPECT_EQ((DosName::written("C:\\RA\\") / "VIP.CTL").names(),
            (std::vector<std::string>{"RA", "VIP.CTL"}));
  EXPECT_EQ((DosName::written("/srv/ra") / "VIP.CTL").shown(), "/srv/ra/VIP.CTL");
}

TEST(DosName, AHostsFolderKeepsItsNamesWhateverTheyHold) {
  const DosName folder = DosName::hostFolder('\0', "/tmp/back\\slash/node1", '/');
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"tmp", "back\\slash", "node1"}));
  EXPECT_EQ(folder.shownAsFolder(), "/TMP/BACK\\SLASH/NODE1/");
  EXPECT_EQ((folder / "VIP.CTL").names().back(), "VIP.CTL");
  EXPECT_EQ(DosName::hostFolder('C', "", '\\').shownAsFolder(), "C:\\");
  EXPECT_EQ(DosName::hostFolder('C', "BBS\\RA", '\\').shownAsFolder(), "C:\\BBS\\RA\\");
  EXPECT_EQ(DosName::hostFolder('\0', "/", '/').shownAsFolder(), "/");
}

TEST(DosName, ARelativeNameIsTakenFromTheCurrentFolder) {
  const DosName current = DosName::hostFolder('\0', "/bbs/Node1", '/');
  EXPECT_EQ(DosName::written("PAGE.RA").from(current).names(),
            (std::vector<std::string>{"bbs", "Node1", "PAGE.RA"}));
  EXPECT_EQ(DosName::written("/ra/VIP.CTL").from(current).names(),
            (std::vector<std::string>{"ra", "VIP.CTL"}));
  EXPECT_TRUE(DosName::written("PAGE.RA").from(current).rooted());
}

}  // namespace
}  // namespace ditdahs
