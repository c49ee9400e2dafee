// The settings of one run, filled stage by stage.
#pragma once

#include <string>

namespace ditdahs {

// Texts are code page 437 byte strings.
struct RunSettings {
  std::string raDirectory;  // upper case, ending in a separator
  std::string commandTail;  // upper case
  std::string userName;     // upper case, no trailing blanks; " VIP " in front for a VIP
  std::string speedText;    // words per minute, as typed
  std::string toneText;     // hertz, as typed
  bool vipFound = false;
};

}  // namespace ditdahs
