// The settings of one run, filled stage by stage.
#pragma once

#include <string>

#include "common/binary_number.h"
#include "common/dos_name.h"

namespace ditdahs {

// Texts are code page 437 byte strings.
struct RunSettings {
  DosName raDirectory;      // as written in RA, or the current folder
  std::string commandTail;  // upper case
  std::string userName;     // upper case, no trailing blanks; " VIP " in front for a VIP
  std::string speedText;    // words per minute, as typed
  std::string toneText;     // hertz, as typed
  Double speed;             // the number speedText reads as
  Double tone;              // the number toneText reads as
  bool vipFound = false;
};

}  // namespace ditdahs
