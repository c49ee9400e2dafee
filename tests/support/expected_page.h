// PAGE.RA as it should be, built from its own copy of the Morse table so that
// a fault in the program's table or line writer shows.
#pragma once

#include <map>
#include <string>

namespace ditdahs::testing {

inline std::string expectedElements(char ch) {
  static const std::map<char, std::string> table = {
      {'A', "SLP"},    {'B', "LSSSP"},    {'C', "LSLSP"},   {'D', "LSSP"},    {'E', "SP"},
      {'F', "SSLSP"},  {'G', "LLSP"},     {'H', "SSSSP"},   {'I', "SSP"},     {'J', "SLLLP"},
      {'K', "LSLP"},   {'L', "SLSSP"},    {'M', "LLP"},     {'N', "LSP"},     {'O', "LLLP"},
      {'P', "SLLSP"},  {'Q', "LLSLP"},    {'R', "SLSP"},    {'S', "SSSP"},    {'T', "LP"},
      {'U', "SSLP"},   {'V', "SSSLP"},    {'W', "SLLP"},    {'X', "LSSLP"},   {'Y', "LSLLP"},
      {'Z', "LLSSP"},  {'\'', "SLLLLSP"}, {'.', "SLSLSLP"}, {',', "LLSSLLP"}, {' ', "PP"},
      {'1', "SLLLLP"}, {'2', "SSLLLP"},   {'3', "SSSLLP"},  {'4', "SSSSLP"},  {'5', "SSSSSP"},
      {'6', "LSSSSP"}, {'7', "LLSSSP"},   {'8', "LLLSSP"},  {'9', "LLLLSP"},  {'0', "LLLLLP"},
  };
  const auto found = table.find(ch);
  return found == table.end() ? "SSLLSSP" : found->second;
}

// The page for name keyed at tone and dot (a whole number); keyed, when given,
// is what is keyed where it differs from the name on the comment line.
inline std::string expectedPage(const std::string& name, const std::string& tone, int dot,
                                const std::string& keyed = {}) {
  const std::string d = std::to_string(dot);
  const std::string dash = std::to_string(dot * 3);
  std::string page =
      ";PAGE.RA file created by DITDAHS v1.0 - Morse code pages for RemoteAccess\r\n";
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
