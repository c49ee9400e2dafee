// The screen report that every stage writes to: one line per stage, each
// beginning with kReportPrefix, kept within an 80-column line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/host.h"

namespace ditdahs {

// Blank, small filled square, blank.
inline constexpr std::string_view kReportPrefix = " \xFE ";

// The report prefix followed by text: how every stage's report begins.
inline std::string prefixed(std::string_view text) {
  return std::string(kReportPrefix) + std::string(text);
}

class Report {
 public:
  explicit Report(Console& console);

  // Writes text at the cursor. Before it, a line end is written when the
  // cursor is not at the start of a line and the text does not fit on the rest
  // of it, so an outcome that no longer fits behind its report moves down.
  void reportText(std::string_view text);
  // The same, then a line end.
  void reportLine(std::string_view text);
  void lineEnd();
  void bell();
  // Blanks the screen; the cursor goes home.
  void clearScreen();

  // A cause the sysop should know of, such as why a step failed; the report
  // itself names none. Written to standard error by writeCauses.
  void explain(std::string_view cause);
  // Each cause explained, a line each after the program's name, once the
  // report has ended.
  void writeCauses();

  // The column the next byte goes to, from 1. On a terminal it may be 81 after
  // a full line: the next byte then starts a new one.
  std::size_t column() const { return column_; }

 private:
  void drawOnTerminal(std::string_view text);

  Console& console_;
  bool terminal_;
  std::size_t column_ = 1;
  std::vector<std::string> causes_;
};

}  // namespace ditdahs
