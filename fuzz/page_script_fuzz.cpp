// The preview's page reader over arbitrary bytes, read whole and in pieces,
// and its read-back over pages the page writer makes of arbitrary names.
#include <cstdint>
#include <optional>
#include <vector>

#include "check.h"
#include "common/text.h"
#include "page/morse.h"
#include "preview/page_script.h"
#include "preview/read_back.h"
#include "preview/wave.h"
#include "support/failing.h"
#include "support/pages.h"

namespace {

using namespace ditdahs;

struct Reading {
  std::vector<PageCommand> commands;
  std::optional<std::string> error;  // the cause of its failure
};

Reading readIn(std::string_view bytes, std::size_t piece) {
  Reading reading;
  PageReader reader(
      "PAGE.RA", [&reading](const PageCommand& command) { reading.commands.push_back(command); });
  reading.error = testing::failureOf([&] {
    for (std::size_t at = 0; at < bytes.size(); at += piece) reader.read(bytes.substr(at, piece));
    reader.end();
  });
  return reading;
}

// The line a cause gives after the page's name: "PAGE.RA:12: ...".
std::uint64_t lineOf(const std::string& cause) {
  FUZZ_CHECK(cause.starts_with("PAGE.RA:"));
  std::uint64_t line = 0;
  std::size_t at = 8;
  for (; at < cause.size() && cause[at] >= '0' && cause[at] <= '9'; ++at) {
    line = line * 10 + static_cast<std::uint64_t>(cause[at] - '0');
  }
  FUZZ_CHECK(at > 8 && cause.compare(at, 2, ": ") == 0);
  return line;
}

std::string keysOf(const std::vector<PageCommand>& commands, double dot) {
  KeyReader keys(dot);
  for (const auto& command : commands) keys.take(command);
  return keys.end();
}

void checkPage(const std::string& bytes, std::size_t piece) {
  const Reading whole = readIn(bytes, bytes.size() + 1);
  const Reading pieces = readIn(bytes, piece);
  FUZZ_CHECK(pieces.commands == whole.commands);
  FUZZ_CHECK(pieces.error.has_value() == whole.error.has_value());
  if (whole.error) {
    FUZZ_CHECK(lineOf(*whole.error) >= 1);
    FUZZ_CHECK(*pieces.error == *whole.error);
    return;
  }
  PageCounter counter;
  double total = 0;
  bool sounding = false;
  for (const auto& command : whole.commands) {
    FUZZ_CHECK(command.duration >= 0 && command.duration <= kLongestDuration);
    if (command.kind == PageCommand::Kind::tone) {
      FUZZ_CHECK(command.hertz >= kLowestTone && command.hertz <= kHighestTone);
      sounding = sounding || command.duration > 0;
    }
    total += command.duration;
    counter.take(command);
  }
  const PageSummary summary = counter.summary();
  FUZZ_CHECK(summary.length == total);
  FUZZ_CHECK(summary.tones + summary.pauses == whole.commands.size());
  FUZZ_CHECK(!sounding || summary.dot > 0);
  for (const char c : keysOf(whole.commands, summary.dot)) {
    FUZZ_CHECK(c == ' ' || c == '?' || characterFor(elementsFor(c)) == c);
  }
  const auto samples = samplesFor(summary.length);
  if (samples && *samples <= 200'000) {
    std::uint64_t size = 0;
    WaveWriter writer(
        *samples, [&size](std::string_view out) { size += out.size(); }, "PAGE.RA");
    for (const auto& command : whole.commands) writer.take(command);
    writer.end();
    FUZZ_CHECK(size == waveBytes(*samples));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = ditdahs::fuzz::bytes(data, size);
  checkPage(bytes, size > 0 ? 1 + data[0] % 16 : 1);

  // The same bytes as a name made of the table's characters: its page reads
  // back to it at the speed and tone its first two bytes choose.
  if (size < 2) return 0;
  std::string name;
  for (const char c : upperAscii(bytes.substr(2, 60))) {
    if (c == ' ' || c == '?' || elementsFor(c) != elementsFor('?')) name += c;
  }
  if (name.find_first_not_of(' ') == std::string::npos) return 0;
  const std::string speed = std::to_string(5 + data[0] % 46);
  const std::string tone = std::to_string(45 + data[1] * 15);
  const Reading page = readIn(testing::writtenPage(name, speed, tone), 1 + data[1] % 64);
  FUZZ_CHECK(!page.error);
  PageCounter counter;
  for (const auto& command : page.commands) counter.take(command);
  FUZZ_CHECK(keysOf(page.commands, counter.summary().dot) == name);
  return 0;
}
