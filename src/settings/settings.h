// The settings stage: the RemoteAccess directory from the environment and the
// name, speed and tone from the command tail, each reported once settled.
#pragma once

#include <string>
#include <string_view>

#include "common/host.h"
#include "common/report.h"
#include "common/run_settings.h"

namespace ditdahs {

// What a number option takes: its range, whole numbers both ends, and the
// value it has when it is missing and when it is out of range, written as
// the report shows them. A value is the number it begins with; one that
// begins with none is 0, and so out of range.
struct NumberRange {
  int lowest;
  int highest;
  std::string_view missing;
  std::string_view outOfRange;
  std::string_view lowestText;  // the ends as the sysop is told them
  std::string_view highestText;
};
inline constexpr NumberRange kSpeedRange{5, 50, "15", "15", "5", "50"};          // words per minute
inline constexpr NumberRange kToneRange{45, 4050, "500", "2000", "45", "4050"};  // hertz

struct OptionValue {
  std::string value;
  bool found = false;
};

// The directory named by the variable RA, or else the current directory.
// Writes its report line, which shows it in upper case, ending in a separator.
DosName readRaDirectory(Process& process, Files& files, Report& report);

// The command tail, leading blanks removed, upper case.
std::string readCommandTail(Process& process);

// The value of an option: everything after each occurrence of either prefix up
// to the next "/" or the end of the tail, occurrences appending to one value.
// Found once anything follows a prefix, even a "/". The two prefixes are three
// bytes long and end in the same byte.
OptionValue scanOption(std::string_view tail, std::string_view slashPrefix,
                       std::string_view dashPrefix);

void readSettings(Process& process, Files& files, Report& report, RunSettings& settings);

}  // namespace ditdahs
