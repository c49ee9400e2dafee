// The settings stage over an arbitrary command tail (NUL bytes split it into
// arguments, as they would arrive).
#include <cstdint>

#include "check.h"
#include "host/memory/memory_host.h"
#include "settings/number_value.h"
#include "settings/settings.h"
#include "support/failing.h"
#include "support/floating.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ditdahs;
  MemoryHost host;
  std::string argument;
  for (const char c : fuzz::bytes(data, size)) {
    if (c == '\0') {
      host.commandLine.push_back(argument);
      argument.clear();
    } else {
      argument += c;
    }
  }
  host.commandLine.push_back(argument);
  Report report(host);
  RunSettings settings;
  if (testing::failureOf([&] { readSettings(host, host, report, settings); })) {
    return 0;  // an unreadable speed or tone number
  }
  const std::string& name = settings.userName;
  FUZZ_CHECK(name.empty() || name.back() != ' ');
  FUZZ_CHECK(name.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos);
  FUZZ_CHECK(name.size() <= std::max<std::size_t>(settings.commandTail.size(), 4096));
  const Double speed = numberValue(settings.speedText);
  const Double tone = numberValue(settings.toneText);
  FUZZ_CHECK(testing::valueOf(speed) >= 5 && testing::valueOf(speed) <= 50);
  FUZZ_CHECK(testing::valueOf(tone) >= 45 && testing::valueOf(tone) <= 4050);
  FUZZ_CHECK(settings.speed.bits() == speed.bits() && settings.tone.bits() == tone.bits());
  // Each outcome follows its report, on the same line or, when it does not
  // fit there, on the next.
  const std::string& out = host.output;
  std::size_t at = 0;
  auto reported = [&](const std::string& label, const std::string& outcome) {
    at = out.find(label, at);
    FUZZ_CHECK(at != std::string::npos);
    at += label.size();
    if (out.compare(at, 2, "\r\n") == 0 && out.compare(at, outcome.size(), outcome) != 0) at += 2;
    FUZZ_CHECK(out.compare(at, outcome.size() + 2, outcome + "\r\n") == 0);
    at += outcome.size() + 2;
  };
  reported(" \xFE Reading RA Environment: ", "Not found.  Using /BBS/");
  reported(" \xFE Reading Username: ", name);
  reported(" \xFE Reading Speed: ", settings.speedText + " WPM");
  reported(" \xFE Reading Tone: ", settings.toneText + " Hz");
  FUZZ_CHECK(at == out.size());
  return 0;
}
