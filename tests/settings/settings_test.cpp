#include "settings/settings.h"

#include <gtest/gtest.h>

#include "host/memory/memory_host.h"
#include "settings/number_value.h"
#include "support/failing.h"
#include "support/floating.h"

namespace ditdahs {
namespace {

struct Options {
  std::vector<std::string> arguments;
  std::string name;
  std::string speed;
  std::string tone;
};

class ReadSettingsTest : public ::testing::TestWithParam<Options> {};

TEST_P(ReadSettingsTest, TakesTheOptionsOrTheirDefaults) {
  MemoryHost host;
  host.commandLine = GetParam().arguments;
  Report report(host);
  RunSettings settings;
  readSettings(host, host, report, settings);
  EXPECT_EQ(settings.userName, GetParam().name);
  EXPECT_EQ(settings.speedText, GetParam().speed);
  EXPECT_EQ(settings.toneText, GetParam().tone);
  // The numbers the page is timed by are those the kept texts read as.
  EXPECT_EQ(settings.speed.bits(), numberValue(GetParam().speed).bits());
  EXPECT_EQ(settings.tone.bits(), numberValue(GetParam().tone).bits());
  EXPECT_EQ(host.output,
            " \xFE Reading RA Environment: Not found.  Using /BBS/\r\n"
            " \xFE Reading Username: " +
                GetParam().name +
                "\r\n"
                " \xFE Reading Speed: " +
                GetParam().speed +
                " WPM\r\n"
                " \xFE Reading Tone: " +
                GetParam().tone + " Hz\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    CommandTails, ReadSettingsTest,
    ::testing::Values(
        Options{{}, "UNKNOWN", "15", "500"},
        Options{{"/N=JOHN", "DOE", "/S=20", "/P=800"}, "JOHN DOE", "20", "800"},
        Options{{"   /n=john"}, "JOHN", "15", "500"},
        Options{{"-N=JOHN", "-S=20"}, "JOHN -S=20", "20", "500"},
        // Only "/" ends a value: a dash form is safe only before every slash option.
        Options{{"-N=John", "Doe", "-S=20", "-P=800"}, "JOHN DOE -S=20 -P=800", "20 -P=800", "800"},
        Options{{"-P=800", "/N=John", "Doe", "/S=20"}, "JOHN DOE", "20", "800"},
        Options{{"/N=A", "/N=B"}, "A B", "15", "500"}, Options{{"/N=A-N=B"}, "A-N=BB", "15", "500"},
        Options{{"/N=JOHN/S=12.5/P=440.5"}, "JOHN", "12.5", "440.5"},
        Options{{"/S=20", "/N="}, "UNKNOWN", "20", "500"},
        Options{{"/N=", "/S=20"}, "", "20", "500"},
        Options{{"/N=\tTAB\t", "/S=20"}, "\tTAB\t", "20", "500"},
        Options{{"/N=é", "/S=20x"}, "é", "20X", "500"}, Options{{"/S=4"}, "UNKNOWN", "15", "500"},
        Options{{"/S=51"}, "UNKNOWN", "15", "500"}, Options{{"/S=5"}, "UNKNOWN", "5", "500"},
        Options{{"/S=50"}, "UNKNOWN", "50", "500"}, Options{{"/S=FAST"}, "UNKNOWN", "15", "500"},
        Options{{"/S=1", "5"}, "UNKNOWN", "1 5", "500"}, Options{{"/S=  "}, "UNKNOWN", "15", "500"},
        Options{{"/P=30"}, "UNKNOWN", "15", "2000"}, Options{{"/P=44"}, "UNKNOWN", "15", "2000"},
        Options{{"/P=4051"}, "UNKNOWN", "15", "2000"},
        Options{{"/P=/S=20"}, "UNKNOWN", "20", "2000"}, Options{{"/P=45"}, "UNKNOWN", "15", "45"},
        Options{{"/P=LOUD"}, "UNKNOWN", "15", "2000"},
        Options{{"/P=4050"}, "UNKNOWN", "15", "4050"},
        Options{{"/P=&HFA"}, "UNKNOWN", "15", "&HFA"},
        // The ranges hold to the last bit: numbers just beyond 5, 50, 45 and
        // 4050 are out; a text whose number rounds to the bound is in.
        Options{{"/S=4.999999999999999"}, "UNKNOWN", "15", "500"},
        Options{{"/S=4.9999999999999999"}, "UNKNOWN", "4.9999999999999999", "500"},
        Options{{"/S=50.00000000000001"}, "UNKNOWN", "15", "500"},
        Options{{"/S=-5"}, "UNKNOWN", "15", "500"}, Options{{"/S=-0"}, "UNKNOWN", "15", "500"},
        Options{{"/P=44.99999999999999"}, "UNKNOWN", "15", "2000"},
        Options{{"/P=4050.000000000001"}, "UNKNOWN", "15", "2000"},
        Options{{"/P=-45"}, "UNKNOWN", "15", "2000"},
        Options{{"/P=800", "/X=1"}, "UNKNOWN", "15", "800"}));

TEST(ReadSettings, JoinsTheArgumentsWithSingleBlanks) {
  MemoryHost host;
  host.commandLine = {"/S=20", "", "/P=800", ""};
  Report report(host);
  RunSettings settings;
  readSettings(host, host, report, settings);
  EXPECT_EQ(settings.speedText, "20");
  EXPECT_EQ(settings.toneText, "800");
  EXPECT_EQ(settings.commandTail, "/S=20  /P=800 ");
  EXPECT_EQ(settings.speed.bits(), testing::doubleOf(20).bits());
  EXPECT_EQ(settings.tone.bits(), testing::doubleOf(800).bits());
}

TEST(ReadSettings, NumbersThatCannotBeReadFailNamingTheOption) {
  const std::pair<const char*, const char*> cases[] = {{"/S=12.5%", "Type mismatch in /S=12.5%"},
                                                       {"-p=1e999 /n=x", "Overflow in /P=1E999"}};
  for (const auto& [option, cause] : cases) {
    MemoryHost host;
    host.commandLine = {option};
    Report report(host);
    RunSettings settings;
    EXPECT_EQ(testing::failureOf([&] { readSettings(host, host, report, settings); }), cause)
        << option;
  }
}

// What the sysop trying a command line by hand is told on standard error;
// the report and the settings stay as the rules make them.
struct Warned {
  std::vector<std::string> arguments;
  std::string speed;
  std::string tone;
  std::string errors;
};

class WarningsTest : public ::testing::TestWithParam<Warned> {};

TEST_P(WarningsTest, SayWhatTheCommandLineMayNotHaveMeant) {
  MemoryHost host;
  host.commandLine = GetParam().arguments;
  Report report(host);
  RunSettings settings;
  readSettings(host, host, report, settings);
  EXPECT_EQ(settings.speedText, GetParam().speed);
  EXPECT_EQ(settings.toneText, GetParam().tone);
  EXPECT_EQ(host.errors, "");  // only once the report has ended
  report.writeCauses();
  EXPECT_EQ(host.errors, GetParam().errors);
}

const std::string kNoName = "ditdahs: No name after /N=: the page keys UNKNOWN\n";

INSTANTIATE_TEST_SUITE_P(
    CommandTails, WarningsTest,
    ::testing::Values(
        Warned{{"/N=JOHN", "DOE", "/S=20", "/P=800"}, "20", "800", ""},
        Warned{{"/N=J", "/S=20", "", "/P=800", ""}, "20", "800", ""},  // blanks after a value
        Warned{{"/N=J", "/S=1", "5", "/P=4", "050"}, "1 5", "4 050", ""},
        Warned{{"/N=J", "/S=20!", "/P=&H320"}, "20!", "&H320", ""},
        Warned{{"/N=J", "/S=12.5", "/P=440.5"}, "12.5", "440.5", ""},
        Warned{{"John", "Doe"}, "15", "500", kNoName},
        Warned{{"/N=", "/S=20"}, "20", "500", ""},  // a name of blanks is a name
        Warned{{"/N=/S=20"}, "20", "500", kNoName}, Warned{{"/S=20", "/N="}, "20", "500", kNoName},
        Warned{{"/N=J", "/S=FAST"},
               "15",
               "500",
               "ditdahs: The speed \"FAST\" is not a number from 5 to 50: the page is keyed "
               "at 15\n"},
        Warned{{"/N=J", "/S=99"},
               "15",
               "500",
               "ditdahs: The speed \"99\" is not a number from 5 to 50: the page is keyed at "
               "15\n"},
        Warned{{"/N=J", "/S=/P=9000"},
               "15",
               "2000",
               "ditdahs: The speed \"\" is not a number from 5 to 50: the page is keyed at "
               "15\n"
               "ditdahs: The tone \"9000\" is not a number from 45 to 4050: the page is keyed "
               "at 2000\n"},
        Warned{{"/N=J", "/P=800Hz"},
               "15",
               "800HZ",
               "ditdahs: The tone \"800HZ\": \"HZ\" after its number is ignored\n"},
        Warned{{"/N=J", "/S=20x"},
               "20X",
               "500",
               "ditdahs: The speed \"20X\": \"X\" after its number is ignored\n"},
        Warned{{"/N=J", "/S=20\t"}, "20\t", "500", ""},  // a tab is one of a number's blanks
        Warned{{"-N=John", "Doe", "-S=20", "-P=800"},
               "20 -P=800",
               "800",
               "ditdahs: The speed \"20 -P=800\": \"-P=800\" after its number is ignored\n"},
        Warned{{"-P=800", "/N=John", "Doe", "/S=20"}, "20", "800", ""},
        Warned{{"/N=John", "Doe", "/S=20", "-P=800"},
               "20 -P=800",
               "800",
               "ditdahs: The speed \"20 -P=800\": \"-P=800\" after its number is ignored\n"}));

struct Directory {
  std::optional<std::string> ra;
  std::string current;
  std::string reported;
  std::string directory;
};

class ReadRaDirectoryTest : public ::testing::TestWithParam<Directory> {};

TEST_P(ReadRaDirectoryTest, FromTheVariableOrTheCurrentDirectory) {
  MemoryHost host;
  if (GetParam().ra) host.variables["RA"] = *GetParam().ra;
  host.variables["ra"] = "/lower/case/is/another/variable";
  host.workingDirectory = GetParam().current;
  Report report(host);
  EXPECT_EQ(readRaDirectory(host, host, report).shownAsFolder(), GetParam().directory);
  EXPECT_EQ(host.output, " \xFE Reading RA Environment: " + GetParam().reported + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Variables, ReadRaDirectoryTest,
    ::testing::Values(Directory{"/srv/ra", "/", "/SRV/RA/", "/SRV/RA/"},
                      Directory{"/SRV/RA/", "/", "/SRV/RA/", "/SRV/RA/"},
                      Directory{"c:\\ra", "/", "C:\\RA\\", "C:\\RA\\"},
                      Directory{"C:\\RA\\", "/", "C:\\RA\\", "C:\\RA\\"},
                      Directory{"", "/home/sysop", "Not found.  Using /HOME/SYSOP/",
                                "/HOME/SYSOP/"},
                      Directory{std::nullopt, "/", "Not found.  Using /", "/"}));

TEST(ScanOption, APrefixAtTheEndIsNotFoundAndOneBeforeASlashIs) {
  EXPECT_FALSE(scanOption("/S=20 /N=", "/N=", "-N=").found);
  const OptionValue empty = scanOption("/N=/S=20", "/N=", "-N=");
  EXPECT_TRUE(empty.found);
  EXPECT_EQ(empty.value, "");
}

TEST(ScanOption, OverlappingPrefixesCannotGrowWithoutBound) {
  std::string tail;
  for (int i = 0; i < 100000; ++i) tail += "-N=";
  const OptionValue value = scanOption(tail, "/N=", "-N=");
  EXPECT_TRUE(value.found);
  EXPECT_EQ(value.value, tail.substr(3) + tail.substr(6, 3));
  // Short tails, as a DOS command line holds, keep every appended value.
  const OptionValue shortOne = scanOption("-N=-N=-N=", "/N=", "-N=");
  EXPECT_EQ(shortOne.value, "-N=-N=-N=");
}

}  // namespace
}  // namespace ditdahs
