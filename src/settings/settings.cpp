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

// A number option of the command tail: its range, and what the sysop is
// told of a value that is not a plain number in range.
struct NumberRule {
  NumberRange range;
  Double lowest;
  Double highest;
  Double fallback;              // the value out of range, as its text reads
  std::string_view prefix;      // as a failure names the option
  std::string_view lead;        // before the value
  std::string_view outOfRange;  // after the value, when it is out of range
};

// The whole number that text writes in decimal digits.
constexpr int wholeIn(std::string_view text) {
  int number = 0;
  for (const char c : text) number = number * 10 + (c - '0');
  return number;
}

// The ends of the ranges, as the numbers read are compared with them.
constexpr NumberRule kSpeed{kSpeedRange,
                            Double::whole(kSpeedRange.lowest),
                            Double::whole(kSpeedRange.highest),
                            Double::whole(wholeIn(kSpeedRange.outOfRange)),
                            "/S=",
                            "The speed \"",
                            "\" is not a number from 5 to 50: the page is keyed at 15"};
constexpr NumberRule kTone{kToneRange,
                           Double::whole(kToneRange.lowest),
                           Double::whole(kToneRange.highest),
                           Double::whole(wholeIn(kToneRange.outOfRange)),
                           "/P=",
                           "The tone \"",
                           "\" is not a number from 45 to 4050: the page is keyed at 2000"};

// Whether what the sysop is told out of range is what the range says.
constexpr bool toldAsItIs(const NumberRule& rule) {
  const std::string_view told = rule.outOfRange;
  const auto from = told.find("from ") + 5;
  const auto to = told.find(" to ");
  const auto colon = told.find(':');
  const auto at = told.find("at ") + 3;
  return wholeIn(told.substr(from, to - from)) == rule.range.lowest &&
         wholeIn(told.substr(to + 4, colon - to - 4)) == rule.range.highest &&
         told.substr(at) == rule.range.outOfRange;
}
static_assert(toldAsItIs(kSpeed) && toldAsItIs(kTone));

// The option's value when its number lies within the rule's range, else the
// value out of range; missing, the value for that, which is one in range. A
// value given that is not a plain number in range is taken so all the same
// (RemoteAccess reads no standard error), and the sysop is told what the
// page is keyed at.
NumberOption numberOption(Report& report, OptionValue option, const NumberRule& rule) {
  std::string& text = option.value;
  if (!option.found) text = rule.range.missing;
  trimTrailingSpaces(text);
  const NumberReading number = readNumber(text, rule.prefix);
  const bool inRange = number.value.within(rule.lowest, rule.highest);
  if (!inRange || number.length < text.size()) {
    std::string told(rule.lead);
    told += text;
    if (inRange) {
      told += "\": \"";
      told += std::string_view(text).substr(number.length);
      told += "\" after its number is ignored";
    } else {
      told += rule.outOfRange;
    }
    report.explain(told);
  }
  if (!inRange) return {std::string(rule.range.outOfRange), rule.fallback};
  return {std::move(text), number.value};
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
  if (!name.found || name.value.empty()) {
    name.value = "UNKNOWN";
    report.explain("No name after /N=: the page keys UNKNOWN");
  }
  trimTrailingSpaces(name.value);
  settings.userName = name.value;
  report.reportLine(settings.userName);

  report.reportText(prefixed("Reading Speed: "));
  const NumberOption wordsPerMinute = numberOption(report, scanOption(tail, "/S=", "-S="), kSpeed);
  settings.speedText = wordsPerMinute.text;
  settings.speed = wordsPerMinute.value;
  report.reportLine(settings.speedText + " WPM");

  report.reportText(prefixed("Reading Tone: "));
  const NumberOption hertz = numberOption(report, scanOption(tail, "/P=", "-P="), kTone);
  settings.toneText = hertz.text;
  settings.tone = hertz.value;
  report.reportLine(settings.toneText + " Hz");
}

}  // namespace ditdahs
