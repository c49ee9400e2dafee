// The settings stage: the RemoteAccess directory from the environment and the
// name, speed and tone from the command tail, each reported once settled.
#pragma once

#include <string>
#include <string_view>

#include "common/host.h"
#include "common/report.h"
#include "common/run_settings.h"

namespace ditdahs {

struct OptionValue {
  std::string value;
  bool found = false;
};

// The directory named by the variable RA, or else the current directory.
// Writes its report line, which shows it in upper case, ending in a separator.
DosName readRaDirectory(Host& host, Report& report);

// The command tail, leading blanks removed, upper case.
std::string readCommandTail(Host& host);

// The value of an option: everything after each occurrence of either prefix up
// to the next "/" or the end of the tail, occurrences appending to one value.
// Found once anything follows a prefix, even a "/". The two prefixes are three
// bytes long and end in the same byte.
OptionValue scanOption(std::string_view tail, std::string_view slashPrefix,
                       std::string_view dashPrefix);

void readSettings(Host& host, Report& report, RunSettings& settings);

}  // namespace ditdahs
