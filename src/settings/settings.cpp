#include "settings/settings.h"

#include <algorithm>

#include "common/text.h"
#include "settings/number_value.h"

namespace ditdahs {
namespace {

// Overlapping prefixes ("-N=-N=-N=...") make a value longer than the tail;
// on a long command line that would grow with the square of its length.
constexpr std::size_t kMinimumValueLimit = 4096;

// A number option as it is kept: its text and the number that reads as.
struct NumberOption {
  std::string text;
  Double value;
};

// The ends of the ranges, as the numbers read are compared with them.
constexpr Double kSlowest = Double::whole(kSpeedRange.lowest);
constexpr Double kFastest = Double::whole(kSpeedRange.highest);
constexpr Double kLowest = Double::whole(kToneRange.lowest);
constexpr Double kHighest = Double::whole(kToneRange.highest);

// The option's value when its number lies within [low, high], else fallback.
// A value that cannot be read fails, its cause naming prefix and value.
NumberOption inRangeOr(std::string_view prefix, std::string value, const Double& low,
                       const Double& high, std::string_view fallback) {
  const Double number = numberValue(value, prefix);
  NumberOption option{std::move(value), number};
  if (!option.value.within(low, high)) {
    option.text = fallback;
    option.value = numberValue(fallback);
  }
  trimTrailingSpaces(option.text);
  return option;
}

}  // namespace

DosName readRaDirectory(Process& process, Files& files, Report& report) {
  report.reportText(prefixed("Reading RA Environment: "));
  const std::string value = process.environment("RA").value_or("");
  if (!value.empty()) {
    DosName directory = DosName::writtenFolder(value);
    report.reportLine(directory.shownAsFolder());
    return directory;
  }
  DosName directory = files.currentDirectory();
  report.reportLine("Not found.  Using " + directory.shownAsFolder());
  return directory;
}

std::string readCommandTail(Process& process) {
  std::string tail = process.commandTail();
  const auto start = tail.find_first_not_of(' ');
  tail.erase(0, start == std::string::npos ? tail.size() : start);
  return upperAscii(tail);
}

OptionValue scanOption(std::string_view tail, std::string_view slashPrefix,
                       std::string_view dashPrefix) {
  OptionValue option;
  const std::size_t limit = std::max(tail.size(), kMinimumValueLimit);
  // Both prefixes end in the same byte ("="): only the places where it stands
  // need a closer look. The next "/" is looked for only once the scan has
  // passed the last one, so the whole scan reads the tail twice at most.
  const char last = slashPrefix.back();
  std::size_t slash = tail.find('/');
  for (std::size_t at = tail.find(last, 2); at != std::string_view::npos;
       at = tail.find(last, at + 1)) {
    const std::string_view prefix = tail.substr(at - 2, 3);
    if ((prefix != slashPrefix && prefix != dashPrefix) || at + 1 == tail.size()) continue;
    // Found once anything follows the prefix, even the "/" that ends it.
    option.found = true;
    if (option.value.size() == limit) break;  // nothing more can be added
    if (slash != std::string_view::npos && slash < at) slash = tail.find('/', at + 1);
    const std::size_t end = std::min(slash, tail.size());
    const std::size_t room = limit - option.value.size();
    option.value.append(tail.substr(at + 1, std::min(end - at - 1, room)));
  }
  return option;
}

void readSettings(Process& process, Files& files, Report& report, RunSettings& settings) {
  settings.raDirectory = readRaDirectory(process, files, report);
  settings.commandTail = readCommandTail(process);
  const std::string& tail = settings.commandTail;

  report.reportText(prefixed("Reading Username: "));
  OptionValue name = scanOption(tail, "/N=", "-N=");
  if (!name.found || name.value.empty()) name.value = "UNKNOWN";
  trimTrailingSpaces(name.value);
  settings.userName = name.value;
  report.reportLine(settings.userName);

  report.reportText(prefixed("Reading Speed: "));
  OptionValue speed = scanOption(tail, "/S=", "-S=");
  if (!speed.found) speed.value = kSpeedRange.missing;
  const NumberOption wordsPerMinute =
      inRangeOr("/S=", speed.value, kSlowest, kFastest, kSpeedRange.outOfRange);
  settings.speedText = wordsPerMinute.text;
  settings.speed = wordsPerMinute.value;
  report.reportLine(settings.speedText + " WPM");

  report.reportText(prefixed("Reading Tone: "));
  OptionValue tone = scanOption(tail, "/P=", "-P=");
  if (!tone.found) tone.value = kToneRange.missing;
  const NumberOption hertz = inRangeOr("/P=", tone.value, kLowest, kHighest, kToneRange.outOfRange);
  settings.toneText = hertz.text;
  settings.tone = hertz.value;
  report.reportLine(settings.toneText + " Hz");
}

}  // namespace ditdahs
