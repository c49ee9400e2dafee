// Helpers for code page 437 byte strings.
//
// The character tests and case folding of the program are these, made by
// hand, never <cctype>'s: those follow the C library's locale, which may take
// an accented byte for a letter or a digit, and the DOS build is
// freestanding, without a C library at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ditdahs {

// '0' to '9'.
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// a to z become A to Z; every other byte, accented letters included, stays.
std::string upperAscii(std::string_view text);

// a to z as A to Z; every other byte as it is.
inline char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Equal byte for byte once a to z are folded to A to Z. Inline: the VIP list
// asks it of every entry, and most differ in length.
inline bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  }
  return true;
}

// The pieces of text between the bytes in separators, in order; empty ones
// (from doubled separators, or one at either end) are left out.
std::vector<std::string_view> splitAt(std::string_view text, std::string_view separators);

// Removes blanks (not tabs) from the end.
void trimTrailingSpaces(std::string& text);

// value in decimal digits, at least digits of them: zeros in front fill it
// out ("07" for 7 in two). Written from to on, which must have room for
// them; returns the end of what was written.
char* putDecimal(char* to, std::uint32_t value, std::size_t digits = 1);

// The same as a string.
std::string decimalText(std::uint32_t value, std::size_t digits = 1);

}  // namespace ditdahs
