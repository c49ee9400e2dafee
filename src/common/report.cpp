#include "common/report.h"

namespace ditdahs {
namespace {

constexpr std::size_t kLineWidth = 80;
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

Report::Report(Host& host) : host_(host), terminal_(host.outputIsTerminal()) {}

void Report::reportText(std::string_view text) {
  // A text of 256 bytes or more never fits behind anything on a line of 80.
  const bool fits = text.size() + column_ <= kLineWidth + 1;
  if (column_ > 1 && !fits) lineEnd();
  if (!terminal_) {
    host_.writeOutput(text);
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
    host_.newLine();
  } else {
    host_.writeOutput(kLineEnd);
  }
  column_ = 1;
}

void Report::bell() {
  if (terminal_) {
    host_.bell();
  } else {
    host_.writeOutput("\a");
  }
}

void Report::explain(std::string_view cause) { causes_.emplace_back(cause); }

void Report::writeCauses() {
  for (const auto& cause : causes_) host_.writeError("ditdahs: " + cause + "\n");
  causes_.clear();
}

void Report::clearScreen() {
  host_.clearScreen();
  if (terminal_) column_ = 1;
}

// Every byte is drawn as its glyph, the bell (07h) too, as the BIOS draws it,
// so nothing a caller typed can reach the terminal as a control byte or ring
// the sysop's bell; only the program's own bell() rings. A tab moves to the
// next column of the form 8k + 1. A glyph that would fall into column 81
// starts the next line.
void Report::drawOnTerminal(std::string_view text) {
  std::string glyphs;
  auto flush = [&] {
    if (!glyphs.empty()) host_.drawGlyphs(glyphs);
    glyphs.clear();
  };
  auto put = [&](char glyph) {
    if (column_ > kLineWidth) {
      flush();
      host_.newLine();
      column_ = 1;
    }
    glyphs += glyph;
    ++column_;
  };
  for (const char c : text) {
    if (c == '\t') {
      const std::size_t blanks = 8 - (column_ - 1) % 8;
      for (std::size_t i = 0; i < blanks; ++i) put(' ');
    } else {
      put(c);
    }
  }
  flush();
}

}  // namespace ditdahs
