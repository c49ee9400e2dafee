// Helpers for code page 437 byte strings.
#pragma once

#include <string>
#include <string_view>

namespace ditdahs {

// a to z become A to Z; every other byte, accented letters included, stays.
std::string upperAscii(std::string_view text);

// Equal byte for byte once a to z are folded to A to Z.
bool sameIgnoringAsciiCase(std::string_view a, std::string_view b);

// Removes blanks (not tabs) from the end.
void trimTrailingSpaces(std::string& text);

}  // namespace ditdahs
