#include "common/report.h"

#include <algorithm>

namespace ditdahs {
namespace {

constexpr std::size_t kLineWidth = 80;
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

Report::Report(Console& console) : console_(console), terminal_(console.outputIsTerminal()) {}

void Report::reportText(std::string_view text) {
  // A text of 256 bytes or more never fits behind anything on a line of 80.
  const bool fits = text.size() + column_ <= kLineWidth + 1;
  if (column_ > 1 && !fits) lineEnd();
  if (!terminal_) {
    console_.writeOutput(text);
    column_ += text.size();
    return;
  }
  drawOnTerminal(text);
}

void Report::reportLine(std::string_view text) {
  reportText(text);
  lineEnd();
}

void Report::lineEnd() {
  if (terminal_) {
    console_.newLine();
  } else {
    console_.writeOutput(kLineEnd);
  }
  column_ = 1;
}

void Report::bell() {
  if (terminal_) {
    console_.bell();
  } else {
    console_.writeOutput("\a");
  }
}

void Report::explain(std::string_view cause) { causes_.emplace_back(cause); }

void Report::writeCauses() {
  for (const auto& cause : causes_) console_.writeError("ditdahs: " + cause + "\n");
  causes_.clear();
}

void Report::clearScreen() {
  console_.clearScreen();
  if (terminal_) column_ = 1;
}

// Every byte is drawn as its glyph, the bell (07h) too, as the BIOS draws it,
// so nothing a caller typed can reach the terminal as a control byte or ring
// the sysop's bell; only the program's own bell() rings. A tab moves to the
// next column of the form 8k + 1. A glyph that would fall into column 81
// starts the next line. The host gets each run of glyphs on one line at
// once: on a slow machine a call a byte costs more than the rest of the
// report.
void Report::drawOnTerminal(std::string_view text) {
  constexpr std::string_view kBlanks = "        ";
  while (!text.empty()) {
    if (column_ > kLineWidth) {
      console_.newLine();
      column_ = 1;
    }
    if (text.front() == '\t') {  // never past column 81
      const std::size_t blanks = 8 - (column_ - 1) % 8;
      console_.drawGlyphs(kBlanks.substr(0, blanks));
      column_ += blanks;
      text.remove_prefix(1);
      continue;
    }
    const std::size_t room = kLineWidth + 1 - column_;
    const std::size_t run = std::min(std::min(text.find('\t'), text.size()), room);
    console_.drawGlyphs(text.substr(0, run));
    column_ += run;
    text.remove_prefix(run);
  }
}

}  // namespace ditdahs
