// The preview's page reader over arbitrary bytes, and its read-back over pages
// the page writer makes of arbitrary names.
#include <cstdint>

#include "check.h"
#include "common/text.h"
#include "page/morse.h"
#include "preview/page_script.h"
#include "preview/read_back.h"
#include "preview/wave.h"
#include "support/pages.h"

namespace {

void checkPage(const std::string& bytes) {
  using namespace ditdahs;
  PageScript script;
  try {
    script = parsePageScript(bytes);
  } catch (const ScriptError& error) {
    FUZZ_CHECK(error.line() >= 1);
    return;
  }
  double total = 0;
  for (const auto& command : script.commands) {
    FUZZ_CHECK(command.duration >= 0 && command.duration <= kLongestDuration);
    if (command.kind == PageCommand::Kind::tone) {
      FUZZ_CHECK(command.hertz >= kLowestTone && command.hertz <= kHighestTone);
    }
    total += command.duration;
  }
  FUZZ_CHECK(total == script.totalDuration);
  for (const char c : readBack(script).keys) {
    FUZZ_CHECK(c == ' ' || c == '?' || characterFor(elementsFor(c)) == c);
  }
  if (sampleCount(script) <= 200'000) {
    std::size_t size = 0;
    renderWave(script, [&size](std::string_view piece) { size += piece.size(); });
    FUZZ_CHECK(size == 44 + 2 * sampleCount(script));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = ditdahs::fuzz::bytes(data, size);
  checkPage(bytes);

  // The same bytes as a name made of the table's characters: its page reads
  // back to it at the speed and tone its first two bytes choose.
  if (size < 2) return 0;
  std::string name;
  for (const char c : ditdahs::upperAscii(bytes.substr(2, 60))) {
    if (c == ' ' || c == '?' || ditdahs::elementsFor(c) != ditdahs::elementsFor('?')) name += c;
  }
  if (name.find_first_not_of(' ') == std::string::npos) return 0;
  const std::string speed = std::to_string(5 + data[0] % 46);
  const std::string tone = std::to_string(45 + data[1] * 15);
  const std::string page = ditdahs::testing::writtenPage(name, speed, tone);
  FUZZ_CHECK(ditdahs::readBack(ditdahs::parsePageScript(page)).keys == name);
  return 0;
}
