// PAGE.RA as it should be, built from the Morse code as the standard writes
// it, so that a fault in the program's table or line writer shows.
#pragma once

#include <map>
#include <string>

#include "common/version.h"

namespace ditdahs::testing {

// Each character as International Morse Code writes it, in dots and dashes.
inline const std::map<char, std::string>& morseCode() {
  static const std::map<char, std::string> code = {
      {'A', ".-"},    {'B', "-..."},   {'C', "-.-."},   {'D', "-.."},    {'E', "."},
      {'F', "..-."},  {'G', "--."},    {'H', "...."},   {'I', ".."},     {'J', ".---"},
      {'K', "-.-"},   {'L', ".-.."},   {'M', "--"},     {'N', "-."},     {'O', "---"},
      {'P', ".--."},  {'Q', "--.-"},   {'R', ".-."},    {'S', "..."},    {'T', "-"},
      {'U', "..-"},   {'V', "...-"},   {'W', ".--"},    {'X', "-..-"},   {'Y', "-.--"},
      {'Z', "--.."},  {'1', ".----"},  {'2', "..---"},  {'3', "...--"},  {'4', "....-"},
      {'5', "....."}, {'6', "-...."},  {'7', "--..."},  {'8', "---.."},  {'9', "----."},
      {'0', "-----"}, {'.', ".-.-.-"}, {',', "--..--"}, {'?', "..--.."}, {'\'', ".----."},
  };
  return code;
}

// The elements the page keys for ch: a dot is a short element (S), a dash a
// long one (L), and each character ends in a long pause (P); a blank is two
// long pauses, and a character the code lacks is keyed as the question mark.
inline std::string expectedElements(char ch) {
  if (ch == ' ') return "PP";
  const auto found = morseCode().find(ch);
  std::string elements;
  for (const char mark : found == morseCode().end() ? morseCode().at('?') : found->second) {
    elements += mark == '.' ? 'S' : 'L';
  }
  return elements + "P";
}

// The page for name keyed at tone and dot (a whole number); keyed, when given,
// is what is keyed where it differs from the name on the comment line.
inline std::string expectedPage(const std::string& name, const std::string& tone, int dot,
                                const std::string& keyed = {}) {
  const std::string d = std::to_string(dot);
  const std::string dash = std::to_string(dot * 3);
  std::string page = ";PAGE.RA file created by DITDAHS " + std::string(kShortVersion) +
                     " - Morse code pages for RemoteAccess\r\n";
  page += ";Morse code page for name: " + name + "\r\n;\r\n";
  for (const char ch : keyed.empty() ? name : keyed) {
    for (const char element : expectedElements(ch)) {
      if (element == 'S') page += "TONE " + tone + " " + d + "\r\nWAIT " + d + "\r\n";
      if (element == 'L') page += "TONE " + tone + " " + dash + "\r\nWAIT " + d + "\r\n";
      if (element == 'P') page += "WAIT " + dash + "\r\n";
    }
  }
  return page;
}

}  // namespace ditdahs::testing
