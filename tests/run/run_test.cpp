#include "run/run.h"

#include <gtest/gtest.h>

#include "common/version.h"
#include "host/memory/memory_host.h"
#include "support/expected_page.h"

namespace ditdahs {
namespace {

const std::string kBanner =
    "\xCC\xCD\x10"
    "DITDAHS - the caller's name in Morse code on every page\r\n"
    "\xC8\xCD\x10"
    "A RemoteAccess Utility. Written for sysops, free to use.\r\n";

class RunProgramTest : public ::testing::Test {
 protected:
  RunProgramTest() {
    host.variables["RA"] = "/srv/ra";
    host.files["/srv/ra"].directory = true;
    host.clockReadings = {ClockReading{1994, 3, 14, 21, 7, 45, 20},
                          ClockReading{1994, 3, 14, 21, 7, 45, 80}};
  }

  MemoryHost host;
};

TEST_F(RunProgramTest, TheTypicalRun) {
  host.commandLine = {"/N=John", "Doe"};
  EXPECT_EQ(runProgram(host), kExitSuccess);
  EXPECT_EQ(host.output, kBanner + " \xFE DITDAHS " + kShortVersion +
                             " Fired up at 21:07:45 on 03-14-1994\r\n"
                             " \xFE Reading RA Environment: /SRV/RA/\r\n"
                             " \xFE Reading Username: JOHN DOE\r\n"
                             " \xFE Reading Speed: 15 WPM\r\n"
                             " \xFE Reading Tone: 500 Hz\r\n"
                             " \xFE Checking VIP.CTL for JOHN DOE: Not found.\r\n"
                             " \xFE Creating PAGE.RA file: Done!\r\n"
                             " \xFE DITDAHS Finished at 21:07:46 on 03-14-1994\r\n");
  EXPECT_EQ(host.files.at("/BBS/PAGE.RA").bytes, testing::expectedPage("JOHN DOE", "500", 10));
  EXPECT_EQ(host.screenClears, 1);
  EXPECT_TRUE(host.breakCheckingOn);
}

TEST_F(RunProgramTest, NoOptionsAndNoVariable) {
  host.variables.clear();
  EXPECT_EQ(runProgram(host), kExitSuccess);
  EXPECT_NE(host.output.find(" \xFE Reading RA Environment: Not found.  Using /BBS/\r\n"
                             " \xFE Reading Username: UNKNOWN\r\n"
                             " \xFE Reading Speed: 15 WPM\r\n"
                             " \xFE Reading Tone: 500 Hz\r\n"),
            std::string::npos);
  EXPECT_EQ(host.files.at("/BBS/PAGE.RA").bytes, testing::expectedPage("UNKNOWN", "500", 10));
}

// A warning changes neither the report, nor the page, nor the status: it
// goes to standard error, which RemoteAccess never reads.
TEST_F(RunProgramTest, WarningsLeaveTheReportThePageAndTheStatusAsTheyWere) {
  MemoryHost plain = host;
  plain.commandLine = {"/N=UNKNOWN", "/S=20", "/P=2000"};
  EXPECT_EQ(runProgram(plain), kExitSuccess);
  EXPECT_EQ(plain.errors, "");
  host.commandLine = {"UNKNOWN", "/S=20", "/P=9000"};
  EXPECT_EQ(runProgram(host), kExitSuccess);
  EXPECT_NE(host.errors.find("No name after /N="), std::string::npos) << host.errors;
  EXPECT_NE(host.errors.find("The tone \"9000\" is not a number"), std::string::npos)
      << host.errors;
  EXPECT_EQ(host.output, plain.output);
  EXPECT_EQ(host.files.at("/BBS/PAGE.RA").bytes, plain.files.at("/BBS/PAGE.RA").bytes);
}

// An RA that names no folder, or a file, finds no VIP.CTL, and standard
// error says why; the run goes on.
TEST_F(RunProgramTest, AnRaThatIsNoFolderIsNamedOnStandardError) {
  host.commandLine = {"/N=John"};
  host.variables["RA"] = "/srv/rx";
  EXPECT_EQ(runProgram(host), kExitSuccess);
  EXPECT_EQ(host.errors, "ditdahs: Cannot search for /srv/rx/VIP.CTL: no folder /srv/rx\n");
  host.errors.clear();
  host.files["/srv/ra.txt"].bytes = "a file";
  host.variables["RA"] = "/srv/ra.txt";
  EXPECT_EQ(runProgram(host), kExitSuccess);
  EXPECT_EQ(host.errors,
            "ditdahs: Cannot search for /srv/ra.txt/VIP.CTL: /srv/ra.txt is not a folder\n");
  EXPECT_EQ(host.files.at("/BBS/PAGE.RA").bytes, testing::expectedPage("JOHN", "500", 10));
}

TEST_F(RunProgramTest, APageThatCannotBeCreatedEndsInTheFailurePath) {
  host.files["/BBS/PAGE.RA/x"].bytes = "a directory named PAGE.RA";
  EXPECT_EQ(runProgram(host), kExitFailure);
  const std::string tail =
      " \xFE Creating PAGE.RA file: \a \xFE UNKNOWN ERROR!\r\n"
      " \xFE DITDAHS shutting down abnormally at 21:07:46 on 03-14-1994\r\n";
  ASSERT_GE(host.output.size(), tail.size());
  EXPECT_EQ(host.output.substr(host.output.size() - tail.size()), tail);
  EXPECT_EQ(host.output.find("Done!"), std::string::npos);
  EXPECT_EQ(host.output.find("Finished"), std::string::npos);
}

TEST_F(RunProgramTest, AFailedWriteKeepsTheOldPageAndLeavesNoTemporaryFile) {
  host.commandLine = {"/N=" + std::string(40000, 'E')};
  host.files["/BBS/PAGE.RA"].bytes = "the old page\r\n";
  host.failOn(FileOperation::write, 2);
  const auto files = host.files;
  EXPECT_EQ(runProgram(host), kExitFailure);
  EXPECT_EQ(host.files.at("/BBS/PAGE.RA").bytes, "the old page\r\n");
  EXPECT_EQ(host.files.size(), files.size());
}

TEST_F(RunProgramTest, AnUnreadableNumberFailsOnItsReportLine) {
  host.commandLine = {"/S=12.5%"};
  host.files["/BBS/PAGE.RA"].bytes = "the old page\r\n";
  EXPECT_EQ(runProgram(host), kExitFailure);
  EXPECT_NE(host.output.find(" \xFE Reading Speed: \a \xFE UNKNOWN ERROR!\r\n"), std::string::npos);
  EXPECT_EQ(host.files.at("/BBS/PAGE.RA").bytes, "the old page\r\n");
}

TEST_F(RunProgramTest, ARunAcrossMidnightShowsBothDates) {
  host.clockReadings = {ClockReading{1999, 12, 31, 23, 59, 59, 70},
                        ClockReading{2000, 1, 1, 0, 0, 0, 20}};
  EXPECT_EQ(runProgram(host), kExitSuccess);
  EXPECT_NE(host.output.find("Fired up at 23:59:59 on 12-31-1999\r\n"), std::string::npos);
  EXPECT_NE(host.output.find("Finished at 00:00:00 on 01-01-2000\r\n"), std::string::npos);
}

TEST_F(RunProgramTest, AFailureBeforeTheTrapIsArmedIsUntrapped) {
  host.clockFailsAt = 1;
  EXPECT_EQ(runProgram(host), kExitUntrapped);
  EXPECT_EQ(host.output, kBanner + "\r\nRun-time error: Cannot read the clock\r\n");
  EXPECT_EQ(host.keysAwaited, 0);
  EXPECT_FALSE(host.files.contains("/BBS/PAGE.RA"));
}

TEST_F(RunProgramTest, AnUntrappedFailureOnTheConsoleWaitsForAKey) {
  host.clockFailsAt = 1;
  host.terminalInput = true;
  host.terminalOutput = true;
  EXPECT_EQ(runProgram(host), kExitUntrapped);
  const std::vector<std::string> end = {"Run-time error: Cannot read the clock", "",
                                        "Hit any key to return to system", ""};
  ASSERT_GE(host.screen.size(), end.size());
  EXPECT_EQ(std::vector<std::string>(host.screen.end() - 4, host.screen.end()), end);
  EXPECT_EQ(host.keysAwaited, 1);
  EXPECT_TRUE(host.breakCheckingOn);
}

TEST_F(RunProgramTest, AClockThatFailsAfterThePageSaysTheNewPageIsInPlace) {
  host.clockReadings = {ClockReading{1994, 3, 14, 21, 7, 45, 0},
                        ClockReading{1994, 3, 14, 21, 7, 46, 0},
                        ClockReading{1994, 3, 14, 21, 7, 47, 0}};
  host.clockFailsAt = 2;
  host.commandLine = {"/N=John", "Doe"};
  EXPECT_EQ(runProgram(host), kExitFailure);
  EXPECT_EQ(host.files.at("/BBS/PAGE.RA").bytes, testing::expectedPage("JOHN DOE", "500", 10));
  EXPECT_NE(host.output.find(" \xFE UNKNOWN ERROR!\r\n"), std::string::npos);
  EXPECT_EQ(host.errors, "ditdahs: Cannot read the clock (the new page PAGE.RA is in place)\n");
}

TEST_F(RunProgramTest, AFailureInTheFailurePathIsUntrapped) {
  host.files["/BBS/PAGE.RA/x"].bytes = "a directory named PAGE.RA";
  host.clockFailsAt = 2;
  EXPECT_EQ(runProgram(host), kExitUntrapped);
  EXPECT_NE(host.output.find(" \xFE UNKNOWN ERROR!\r\n\r\nRun-time error: "), std::string::npos);
}

}  // namespace
}  // namespace ditdahs
