#include "page/vip_list.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>

#include "host/memory/memory_host.h"
#include "run/run.h"
#include "support/expected_page.h"
#include "support/reference_list.h"

namespace ditdahs {
namespace {

struct List {
  std::string bytes;
  std::vector<std::string> entries;
};

class ListEntries : public ::testing::TestWithParam<List> {};

TEST_P(ListEntries, AreReadInOrder) {
  for (const std::size_t chunk :
       {1u, 3u, 4u, 5u, 8u, 9u, 4096u}) {  // refills anywhere, in a word too
    MemoryHost host;
    host.readChunk = chunk;
    host.files["/VIP.CTL"].bytes = GetParam().bytes;
    const auto file = host.openForReading(*host.placeOfPath("/VIP.CTL"));
    ListReader list(*file, SIZE_MAX);
    std::vector<std::string> entries;
    ListEntry entry;
    while (list.readListEntry(entry)) {
      EXPECT_FALSE(entry.longer);
      entries.emplace_back(entry.kept);
    }
    EXPECT_EQ(entries, GetParam().entries) << ::testing::PrintToString(GetParam().bytes);
  }
}

TEST(ListReader, KeepsNoMoreOfAnEntryThanItIsAskedTo) {
  // Blanks inside count, blanks at the end of an unquoted entry do not.
  const std::string list = "ABCD,ABCDE,AB  CD, ABCD    \r\n\"ABC \"," + std::string(100000, 'X') +
                           std::string(100000, ' ') + "\n" + std::string(99998, ' ') + "XX";
  const std::vector<std::pair<std::string, bool>> expected = {
      {"ABCD", false}, {"ABCD", true}, {"AB  ", true}, {"ABCD", false},
      {"ABC ", false}, {"XXXX", true}, {"XX", false}};
  for (const std::size_t chunk : {1u, 5u, 70000u}) {
    MemoryHost host;
    host.readChunk = chunk;
    host.files["/VIP.CTL"].bytes = list;
    const auto file = host.openForReading(*host.placeOfPath("/VIP.CTL"));
    ListReader reader(*file, 4);
    std::vector<std::pair<std::string, bool>> entries;
    ListEntry entry;
    while (reader.readListEntry(entry)) {
      entries.emplace_back(entry.kept, entry.longer);
    }
    EXPECT_EQ(entries, expected) << chunk;
  }
}

using Entries = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Contents, ListEntries,
    ::testing::Values(List{"", {}},
                      List{"\x1A"
                           "JOHN DOE\r\n",
                           {}},
                      List{"JOHN DOE\r\n", {"JOHN DOE"}}, List{"  john doe  \r\n", {"john doe"}},
                      List{"\t JOHN \t\r\n", {"JOHN \t"}},
                      List{"JOHN DOE, MARY SMITH\r\n", {"JOHN DOE", "MARY SMITH"}},
                      List{"A,B,,C", {"A", "B", "", "C"}}, List{"A,", {"A"}},
                      List{"A,\r\n", {"A", ""}}, List{"A\r\n\r\nB\r\n", {"A", "", "B"}},
                      List{"A\rB", {"A", "B"}},
                      // Lines ended by a line feed alone, as Unix editors save them.
                      List{"ALICE\nBOB\n", {"ALICE", "BOB"}}, List{"\"A\"\nB", {"A", "B"}},
                      List{"\"DOE, JOHN\"\r\nX", {"DOE, JOHN", "X"}},
                      List{"\"  kept as typed \"  ,next", {"  kept as typed ", "next"}},
                      List{"\"A\"B\r\n", {"A", "B"}}, List{"\"two\r\nlines\"", {"two\r\nlines"}},
                      List{"\"unended", {"unended"}}, List{"\"\"\r\n", {""}},
                      List{std::string("J\0OH\0N\r\n\"D\0OE\"", 14), {"JOHN", "DOE"}},
                      List{"JOHN\x1A"
                           "MARY\r\n",
                           {"JOHN"}},
                      List{"\"JO\x1AHN\"", {"JO"}},
                      // Blanks at the very end end the list quietly.
                      List{"A\r\n   ", {"A"}}, List{"   ", {}}, List{"A,  ", {"A"}},
                      // NUL bytes are dropped wherever they stand.
                      List{std::string("\"A\"\0,B", 6), {"A", "B"}},
                      List{std::string("A\r\0\nB", 6), {"A", "B"}},
                      List{std::string("\0\"A\"", 4), {"A"}},
                      List{std::string("A\r\n \0 ", 6), {"A"}}, List{std::string("\0", 1), {}},
                      // Tabs and other control bytes inside are the entry's.
                      List{"A\tB,\t C \r\n", {"A\tB", "C"}}, List{"A \t,B", {"A \t", "B"}},
                      List{"A\x01"
                           "B\x7F",
                           {"A\x01"
                            "B\x7F"}},
                      // Bytes above 7Fh, those whose low seven bits are a comma's
                      // or a quote's too.
                      List{"J\xAC"
                           "N,\xA2X\r\n\"\xA2\xAC,\"",
                           {"J\xAC"
                            "N",
                            "\xA2X", "\xA2\xAC,"}},
                      List{"\x80\x9A\xFF\r\n", {"\x80\x9A\xFF"}},
                      // Entries longer than a machine word, and lines of them.
                      List{"ABCDEFGHIJKLMNOPQRSTUVWXYZ,0123456789abcdef\r\nMARY SMITH\n",
                           {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789abcdef", "MARY SMITH"}},
                      // Bytes above A0h, which the search looks at twice, before a
                      // stop in the same word and in a later one, past many words.
                      List{std::string(40, 'A') + "\xA1\xFF\xC4\t" + std::string(40, 'B') +
                               "\xE0," + std::string(40, 'C') + "\xFE\xB0\r\n",
                           {std::string(40, 'A') + "\xA1\xFF\xC4\t" + std::string(40, 'B') + "\xE0",
                            std::string(40, 'C') + "\xFE\xB0"}}));

// Lists made of the bytes that matter, read in chunks of every kind of size
// and with every kind of limit, entry for entry as a plain reading of the
// rules has them.
TEST(ListReader, ReadsAsTheRulesDo) {
  const std::string bytes("AAAAAAAb  \t,,\"\"\r\r\n\n\0\xAC\xA2\x9A", 21);
  std::mt19937 random(1994);
  for (int list = 0; list < 400; ++list) {
    std::string file(std::uniform_int_distribution<std::size_t>(0, 300)(random), ' ');
    for (char& c : file) c = bytes[std::uniform_int_distribution<std::size_t>(0, 20)(random)];
    if (list % 10 == 0) file.insert(file.size() / 2, "\x1A");
    const std::vector<std::string> expected = testing::referenceEntries(file);
    for (const std::size_t chunk : {1u, 2u, 3u, 7u, 8u, 65536u}) {
      for (const std::size_t limit : {SIZE_MAX, std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
        MemoryHost host;
        host.readChunk = chunk;
        host.files["/VIP.CTL"].bytes = file;
        const auto input = host.openForReading(*host.placeOfPath("/VIP.CTL"));
        ListReader reader(*input, limit);
        std::vector<std::pair<std::string, bool>> entries;
        ListEntry entry;
        while (reader.readListEntry(entry)) entries.emplace_back(entry.kept, entry.longer);
        std::vector<std::pair<std::string, bool>> cut;
        for (const auto& e : expected) cut.emplace_back(e.substr(0, limit), e.size() > limit);
        ASSERT_EQ(entries, cut) << ::testing::PrintToString(file) << " chunk " << chunk << " limit "
                                << limit;
      }
    }
  }
}

class CheckVipListTest : public ::testing::Test {
 protected:
  CheckVipListTest() {
    host.variables["RA"] = "/srv/ra";
    host.commandLine = {"/N=John", "Doe"};
  }

  void list(const std::string& bytes) { host.files["/srv/ra/vip.ctl"].bytes = bytes; }
  std::string page() const { return host.files.at("/BBS/PAGE.RA").bytes; }
  bool reports(const std::string& text) const {
    return host.output.find(text) != std::string::npos;
  }

  MemoryHost host;
};

TEST_F(CheckVipListTest, WithoutAListNobodyIsAVip) {
  EXPECT_EQ(runProgram(host), kExitSuccess);
  EXPECT_TRUE(reports(" \xFE Checking VIP.CTL for JOHN DOE: Not found.\r\n"));
  EXPECT_EQ(page(), testing::expectedPage("JOHN DOE", "500", 10));
}

TEST_F(CheckVipListTest, AListedCallerGetsTheVipPage) {
  list("MARY SMITH, \"Doe, John\"\r\n  john doe  \r\nBOB\r\n");
  EXPECT_EQ(runProgram(host), kExitSuccess);
  EXPECT_TRUE(reports(" \xFE Checking VIP.CTL for JOHN DOE: Found!  Added VIP Morse Code.\r\n"));
  EXPECT_EQ(page(), testing::expectedPage(" VIP JOHN DOE", "500", 10));
  EXPECT_TRUE(page().find(";Morse code page for name:  VIP JOHN DOE\r\n;\r\nWAIT 30\r\nWAIT 30\r\n"
                          "TONE 500 10\r\n") != std::string::npos);
}

TEST_F(CheckVipListTest, ANameListedTwiceGetsOnePrefix) {
  list("JOHN DOE\r\nJOHN DOE\r\n");
  EXPECT_EQ(runProgram(host), kExitSuccess);
  EXPECT_EQ(page(), testing::expectedPage(" VIP JOHN DOE", "500", 10));
}

// The first read holds the caller's line whole; a list that cannot be read
// on from there fails the page all the same.
TEST_F(CheckVipListTest, TheWholeListIsReadAfterAMatch) {
  list("JOHN DOE\r\n" + std::string(10000, 'x') + "\r\n");
  host.readChunk = 10;
  host.files["/BBS/PAGE.RA"].bytes = "the old page\r\n";
  host.failOn(FileOperation::read, 2);
  EXPECT_EQ(runProgram(host), kExitFailure);
  EXPECT_TRUE(reports("Checking VIP.CTL for JOHN DOE: \a \xFE UNKNOWN ERROR!\r\n"));
  EXPECT_EQ(page(), "the old page\r\n");
}

struct Match {
  std::vector<std::string> arguments;
  std::string list;
  bool vip;
};

class VipMatches : public CheckVipListTest, public ::testing::WithParamInterface<Match> {};

TEST_P(VipMatches, ComparesTheTrimmedNameIgnoringCase) {
  host.commandLine = GetParam().arguments;
  list(GetParam().list);
  EXPECT_EQ(runProgram(host), kExitSuccess);
  EXPECT_EQ(reports("Found!  Added VIP Morse Code."), GetParam().vip);
}

INSTANTIATE_TEST_SUITE_P(
    Names, VipMatches,
    ::testing::Values(Match{{"/N=", "/S=20"}, "\r\n", true},  // an empty name
                      Match{{"/N=", "/S=20"}, "X\r\n", false}, Match{{"/N=X"}, "\r\n", false},
                      Match{{}, "unknown\r\n", true},  // the default name
                      Match{{"/N=JOHN   "}, "JOHN\r\n", true}, Match{{"/N=JOSÉ"}, "josÉ\r\n", true},
                      Match{{"/N=JOSÉ"}, "JOSé\r\n", false},  // only a to z fold
                      Match{{"/N=ALICE"}, "ALICE\nBOB\n", true},
                      Match{{"/N=ALICEBOB"}, "ALICE\nBOB\n", false},
                      Match{{"/N=JOHN"}, "BOB\x1AJOHN\r\n", false},
                      // Entries longer than the name, whole in a read or not.
                      Match{{"/N=JOHN"}, "JOHNNY\r\n", false},
                      Match{{"/N=JOHN"}, "\"JOHNNY\"\r\n", false}));

TEST_F(CheckVipListTest, TheFitRuleForAFortyCharacterName) {
  const std::string name(40, 'N');
  host.commandLine = {"/N=" + name};
  EXPECT_EQ(runProgram(host), kExitSuccess);
  EXPECT_TRUE(reports("Checking VIP.CTL for " + name + ": Not found.\r\n"));

  MemoryHost vip;
  vip.commandLine = host.commandLine;
  vip.files["/BBS/VIP.CTL"].bytes = name + "\r\n";
  EXPECT_EQ(runProgram(vip), kExitSuccess);
  EXPECT_NE(vip.output.find(name + ": \r\nFound!  Added VIP Morse Code.\r\n"), std::string::npos);

  MemoryHost failing;
  failing.commandLine = host.commandLine;
  failing.files["/BBS/VIP.CTL"].userMayRead = false;
  EXPECT_EQ(runProgram(failing), kExitFailure);
  EXPECT_NE(failing.output.find(name + ": \a\r\n \xFE UNKNOWN ERROR!\r\n"), std::string::npos);
}

struct Search {
  std::string ra;
  MemoryFile file;
  std::string path;  // where the file stands
  bool fails;
};

class VipSearch : public CheckVipListTest, public ::testing::WithParamInterface<Search> {};

TEST_P(VipSearch, FindsOnlyOrdinaryFilesAndFailsOnMalformedPaths) {
  host.variables["RA"] = GetParam().ra;
  host.commandLine = {"/N=JOHN"};
  host.files[GetParam().path] = GetParam().file;
  host.files["/BBS/PAGE.RA"].bytes = "the old page\r\n";
  const int status = runProgram(host);
  if (GetParam().fails) {
    EXPECT_EQ(status, kExitFailure);
    EXPECT_TRUE(reports("Checking VIP.CTL for JOHN: \a \xFE UNKNOWN ERROR!\r\n"));
    EXPECT_EQ(page(), "the old page\r\n");
  } else {
    EXPECT_EQ(status, kExitSuccess);
    EXPECT_TRUE(reports("Checking VIP.CTL for JOHN: Not found.\r\n"));
  }
}

MemoryFile listing(const std::string& bytes) {
  MemoryFile file;
  file.bytes = bytes;
  return file;
}

MemoryFile directory() {
  MemoryFile file;
  file.directory = true;
  return file;
}

MemoryFile hidden() {
  MemoryFile file = listing("JOHN\r\n");
  file.hidden = true;
  return file;
}

MemoryFile locked() {
  MemoryFile file = listing("JOHN\r\n");
  file.userMayRead = false;
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, VipSearch,
    ::testing::Values(Search{"/srv/ra", directory(), "/srv/ra/VIP.CTL", false},
                      Search{"/srv/ra", hidden(), "/srv/ra/VIP.CTL", false},
                      Search{"/srv/other", listing("JOHN\r\n"), "/srv/ra/VIP.CTL", false},
                      Search{"/srv/ra/VIP.CTL", listing("JOHN\r\n"), "/srv/ra/VIP.CTL", false},
                      Search{"/srv/ra", locked(), "/srv/ra/VIP.CTL", true},
                      Search{"C:\\RA", listing("JOHN\r\n"), "/RA/VIP.CTL", true},
                      Search{"/" + std::string(300, 'R'), listing("JOHN\r\n"), "/R/VIP.CTL",
                             true}));

struct Place {
  std::string current;                       // the current folder
  std::optional<std::string> ra;             // RA, when set
  std::map<std::string, std::string> lists;  // each VIP.CTL and what it lists
  std::string name;
  bool vip;
};

class VipPlaces : public CheckVipListTest, public ::testing::WithParamInterface<Place> {};

// Names are taken as written where they exist: another letter case is looked
// for only where they do not.
TEST_P(VipPlaces, TheListIsReadWhereTheNamesLead) {
  host.workingDirectory = GetParam().current;
  host.variables.erase("RA");
  if (GetParam().ra) host.variables["RA"] = *GetParam().ra;
  for (const auto& [path, bytes] : GetParam().lists) host.files[path].bytes = bytes;
  host.commandLine = {"/N=" + GetParam().name};
  EXPECT_EQ(runProgram(host), kExitSuccess);
  EXPECT_EQ(reports("Found!  Added VIP Morse Code."), GetParam().vip) << host.output;
}

INSTANTIATE_TEST_SUITE_P(
    Names, VipPlaces,
    ::testing::Values(
        // A folder whose name holds a backslash, as the host gave it.
        Place{"/bbs/back\\slash",
              std::nullopt,
              {{"/bbs/back\\slash/VIP.CTL", "JOHN\r\n"}},
              "John",
              true},
        // RA as written, not as the report shows it.
        Place{"/bbs",
              "/x/ra",
              {{"/x/ra/VIP.CTL", "ALICE\r\n"}, {"/x/RA/VIP.CTL", "MALLORY\r\n"}},
              "Mallory",
              false},
        Place{"/bbs",
              "/x/ra",
              {{"/x/ra/VIP.CTL", "ALICE\r\n"}, {"/x/RA/VIP.CTL", "MALLORY\r\n"}},
              "Alice",
              true},
        Place{"/bbs", "/X/RA", {{"/x/ra/VIP.CTL", "ALICE\r\n"}}, "Alice", true},
        // The current folder as the host gave it, never a case variant of it.
        Place{"/t/node1", std::nullopt, {{"/t/NODE1/VIP.CTL", "JOHN\r\n"}}, "John", false},
        Place{"/t/node1", std::nullopt, {{"/t/node1/vip.ctl", "JOHN\r\n"}}, "John", true}));

TEST_F(CheckVipListTest, TheListIsFoundInAnyLetterCase) {
  host.variables["RA"] = "/SRV/RA/";
  host.commandLine = {"/N=JOHN"};
  list("john\r\n");
  EXPECT_EQ(runProgram(host), kExitSuccess);
  EXPECT_TRUE(reports("Found!  Added VIP Morse Code."));
}

}  // namespace
}  // namespace ditdahs
