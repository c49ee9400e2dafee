// VIP.CTL read plainly, a byte at a time, straight from the list's rules:
// the entries that the program's reader must hand out, to hold it against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ditdahs::testing {

inline std::vector<std::string> referenceEntries(std::string_view file) {
  // The list: the file up to its first Ctrl-Z, without its NUL bytes.
  std::string list;
  for (const char c : file) {
    if (c == '\x1A') break;
    if (c != '\0') list += c;
  }

  std::vector<std::string> entries;
  std::size_t at = 0;
  const auto next = [&](char c) { return at < list.size() && list[at] == c; };
  // A carriage return, and a line feed right after it.
  const auto takeLineEnd = [&] {
    ++at;
    if (next('\n')) ++at;
  };
  while (at < list.size()) {
    while (next(' ')) ++at;
    if (at == list.size()) break;  // blanks at the very end
    std::string entry;
    if (next('"')) {
      // Quoted: up to the closing quote, then blanks, then a comma, a line
      // feed or a carriage return (with its line feed) is taken.
      ++at;
      while (at < list.size() && list[at] != '"') entry += list[at++];
      if (next('"')) {
        ++at;
        while (next(' ')) ++at;
        if (next(',') || next('\n')) {
          ++at;
        } else if (next('\r')) {
          takeLineEnd();
        }
      }
    } else {
      // Unquoted: up to a comma, a carriage return or a line feed, taken;
      // blanks and tabs before and blanks after are not the entry's.
      while (at < list.size() && list[at] != ',' && list[at] != '\r' && list[at] != '\n') {
        entry += list[at++];
      }
      if (next('\r')) {
        takeLineEnd();
      } else if (at < list.size()) {
        ++at;
      }
      std::size_t first = 0;
      while (first < entry.size() && (entry[first] == ' ' || entry[first] == '\t')) ++first;
      std::size_t last = entry.size();
      while (last > first && entry[last - 1] == ' ') --last;
      entry = entry.substr(first, last - first);
    }
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace ditdahs::testing
