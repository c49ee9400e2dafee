// The program on a real pseudo-terminal: code page 437 drawn as UTF-8 glyphs.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "support/binary.h"

namespace ditdahs {
namespace {

struct TerminalRun {
  int status = -1;
  std::string screen;  // every byte the terminal received
};

TerminalRun runOnTerminal(const std::string& folder, std::vector<std::string> arguments,
                          const std::string& term = "TERM=xterm") {
  std::vector<std::string> argv{DITDAHS_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::string ra = "RA=" + folder;
  std::string termVariable = term;
  char* env[] = {ra.data(), termVariable.empty() ? nullptr : termVariable.data(), nullptr};

  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execve(args[0], args.data(), env);
    ::_exit(127);
  }
  TerminalRun run;
  if (child < 0) return run;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
      run.screen.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has ended
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(Terminal, DrawsTheReportAsGlyphs) {
  const testing::ScratchFolder folder;
  const auto run = runOnTerminal(folder.path().string(), {"/N=John", "Doe"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find("\x1B[H\x1B[2J"), std::string::npos);  // the screen is cleared
  EXPECT_NE(run.screen.find("╠═►DITDAHS"), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("╚═►A RemoteAccess Utility."), std::string::npos);
  EXPECT_NE(run.screen.find(" ■ Reading Username: JOHN DOE"), std::string::npos);
  EXPECT_EQ(run.screen.find('\xFE'), std::string::npos);  // no raw code page 437 bytes
}

TEST(Terminal, EscapeSequencesAndBellsInANameAreDrawnNotObeyed) {
  const testing::ScratchFolder folder;
  const auto run =
      runOnTerminal(folder.path().string(), {"/N=\x1B[2J\x1B]0;OWNED\x1B\\RED\x01\a\a"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find("Reading Username: ←[2J←]0;OWNED←\\RED☺••"), std::string::npos)
      << run.screen;
  // The only escape sequence the terminal receives is the program's own
  // clear, and no bell rings.
  EXPECT_EQ(std::count(run.screen.begin(), run.screen.end(), '\x1B'), 2);
  EXPECT_EQ(run.screen.find('\a'), std::string::npos);
}

TEST(Terminal, AFailureRingsTheBellOnce) {
  const testing::ScratchFolder folder;
  std::filesystem::create_directory(folder / "PAGE.RA");
  const auto run = runOnTerminal(folder.path().string(), {"/N=\a"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(std::count(run.screen.begin(), run.screen.end(), '\a'), 1);
  EXPECT_NE(run.screen.find("UNKNOWN ERROR!"), std::string::npos);
}

TEST(Terminal, OneThatCannotTakeTheClearIsNotCleared) {
  const testing::ScratchFolder folder;
  for (const std::string term : {"TERM=dumb", "TERM=", ""}) {
    const auto run = runOnTerminal(folder.path().string(), {"/N=E"}, term);
    EXPECT_EQ(run.status, 0) << term;
    EXPECT_EQ(run.screen.find('\x1B'), std::string::npos) << term;
    EXPECT_NE(run.screen.find("Done!"), std::string::npos) << term;
  }
}

// Under script(1), which records what reaches its terminal: a report
// redirected to a file leaves the screen as it is; on the terminal it is
// cleared first.
TEST(Terminal, ARedirectedReportDoesNotClearTheScreen) {
  const std::string script = testing::programOnPath("script");
  if (script.empty()) DITDAHS_LACKING("needs script, of util-linux");
  const testing::ScratchFolder folder;
  for (const bool redirected : {true, false}) {
    SCOPED_TRACE(redirected ? "redirected" : "on the terminal");
    const std::string command =
        "TERM=xterm '" DITDAHS_BINARY "' /N=SOS" + std::string(redirected ? " > report.txt" : "");
    testing::BinaryOptions options;
    options.program = script;
    options.arguments = {"-q", "-e", "-c", command, (folder / "typescript").string()};
    options.environment = {"PATH=/usr/bin:/bin"};
    ASSERT_EQ(testing::runBinary(folder.path(), options).status, 0);
    const std::string screen = folder.read("typescript");
    EXPECT_EQ(screen.find("\x1B[H\x1B[2J") == std::string::npos, redirected) << screen;
    if (redirected) {
      EXPECT_NE(folder.read("report.txt").find("Done!"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace ditdahs
