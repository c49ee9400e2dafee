// The program: one straight run from the command line to the page file.
#pragma once

#include "common/host.h"

namespace ditdahs {

// Exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;      // a stage failed; the report says so
inline constexpr int kExitUntrapped = 255;  // failed outside the failure trap

int runProgram(Host& host);

}  // namespace ditdahs
