// The whole run through the in-memory host over an arbitrary command tail and
// VIP.CTL, with a file operation failing or running out of memory: the first
// two bytes say how many bytes of the rest are the tail (high byte first), the
// third which operation fails (0 for none).
#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>

#include "check.h"
#include "common/version.h"
#include "host/memory/memory_host.h"
#include "run/run.h"

namespace {

// The page: three comment lines, then TONE and WAIT lines whose durations are
// one dot or three, all at one tone.
void checkPage(const std::string& page) {
  std::size_t start = 0;
  int lines = 0;
  std::string tone;
  std::set<long> durations;
  while (start < page.size()) {
    const auto end = page.find("\r\n", start);
    FUZZ_CHECK(end != std::string::npos);
    const std::string line = page.substr(start, end - start);
    FUZZ_CHECK(line.find_first_of("\r\n\x1A") == std::string::npos);
    if (lines < 3) {
      FUZZ_CHECK(line.starts_with(";"));
    } else {
      std::istringstream words(line);
      std::string command, first, second, extra;
      words >> command >> first >> second >> extra;
      FUZZ_CHECK(extra.empty());
      if (command == "TONE") {
        FUZZ_CHECK(tone.empty() || tone == first);
        tone = first;
        durations.insert(std::stol(second));
      } else {
        FUZZ_CHECK(command == "WAIT" && second.empty());
        durations.insert(std::stol(first));
      }
      FUZZ_CHECK(line == command + " " + first + (second.empty() ? "" : " " + second));
    }
    ++lines;
    start = end + 2;
  }
  FUZZ_CHECK(lines >= 3);
  // One dot and three dots: at most two durations, the longer three times the
  // shorter, from 3 (50 words per minute) to 90 (a dash at 5).
  FUZZ_CHECK(durations.size() <= 2);
  for (const long d : durations) FUZZ_CHECK(d >= 3 && d <= 90);
  if (durations.size() == 2) FUZZ_CHECK(*durations.rbegin() == 3 * *durations.begin());
}

// The third byte's fault: the low seven bits, when not 0, choose one of the
// run's file operations and its occurrence; the high bit makes it run out of
// memory rather than fail.
void injectFault(ditdahs::MemoryHost& host, std::uint8_t fault) {
  using ditdahs::FileOperation;
  constexpr FileOperation kOperations[] = {FileOperation::search,  FileOperation::openForReading,
                                           FileOperation::read,    FileOperation::closeInput,
                                           FileOperation::replace, FileOperation::reserve,
                                           FileOperation::write,   FileOperation::commit};
  constexpr int kCount = sizeof kOperations / sizeof kOperations[0];
  const int choice = fault & 0x7F;
  if (choice == 0) return;
  const FileOperation operation = kOperations[(choice - 1) % kCount];
  const int occurrence = 1 + (choice - 1) / kCount;
  if ((fault & 0x80) != 0) {
    host.exhaustMemoryOn(operation, occurrence);
  } else {
    host.failOn(operation, occurrence);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ditdahs;
  if (size < 3) return 0;
  const std::size_t tailSize = std::min<std::size_t>(data[0] * 256u + data[1], size - 3);
  MemoryHost host;
  host.terminalOutput = true;  // glyphs: no byte of a name can break a line
  host.commandLine = {fuzz::bytes(data + 3, tailSize)};
  host.variables["RA"] = "/ra";
  host.files["/RA/VIP.CTL"].bytes = fuzz::bytes(data + 3 + tailSize, size - 3 - tailSize);
  host.files["/BBS/PAGE.RA"].bytes = "old";
  injectFault(host, data[2]);

  const int status = runProgram(host);
  FUZZ_CHECK(status == kExitSuccess || status == kExitFailure);
  FUZZ_CHECK(host.files.size() == 2);  // no temporary file is ever left
  if (status == kExitSuccess) {
    checkPage(host.files.at("/BBS/PAGE.RA").bytes);
  } else {
    FUZZ_CHECK(host.files.at("/BBS/PAGE.RA").bytes == "old");
  }

  // The screen: every line within 80 columns (a bell takes none), and after
  // the start line one line per stage, in order; long ones wrap but none
  // gains a line of its own.
  std::string shown;
  for (const auto& line : host.screen) {
    const auto columns =
        line.size() - static_cast<std::size_t>(std::count(line.begin(), line.end(), '\a'));
    FUZZ_CHECK(columns <= 80);
    shown += line;
    shown += '\n';
  }
  FUZZ_CHECK(host.output.empty());
  std::size_t at = shown.find(std::string(" \xFE DITDAHS ") + kShortVersion + " Fired up at ");
  FUZZ_CHECK(at != std::string::npos);
  // Line ends in a name are glyphs, so only what follows a line of the
  // screen's own can start a stage.
  const char* stages[] = {"\n \xFE Reading RA Environment: ", "\n \xFE Reading Username: ",
                          "\n \xFE Reading Speed: ",          "\n \xFE Reading Tone: ",
                          "\n \xFE Checking VIP.CTL for ",    "\n \xFE Creating PAGE.RA file: ",
                          "\n \xFE DITDAHS Finished at "};
  for (const char* stage : stages) {
    const auto next = shown.find(stage, at);
    if (next == std::string::npos) {
      FUZZ_CHECK(status == kExitFailure);
      FUZZ_CHECK(shown.find("\xFE UNKNOWN ERROR!\n \xFE DITDAHS shutting down abnormally at ",
                            at) != std::string::npos);
      break;
    }
    at = next + 1;
  }
  return 0;
}
