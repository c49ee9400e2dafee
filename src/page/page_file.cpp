#include "page/page_file.h"

#include <algorithm>

#include "common/version.h"
#include "page/morse.h"
#include "page/number_text.h"

namespace ditdahs {
namespace {

constexpr std::string_view kPageName = "PAGE.RA";
constexpr std::string_view kLineEnd = "\r\n";
// Lines reach the file whenever this much of them is waiting, and at the end.
constexpr std::size_t kPageBuffer = 512;

// The lines of the three elements at one timing, made once for the page.
struct ElementLines {
  explicit ElementLines(const PageTiming& timing) {
    const std::string tone = numberText(timing.toneHz);
    const std::string dot = numberText(timing.dotLength);
    const std::string dots = numberText(timing.dotLength.times(3));
    shortElement.append("TONE").append(tone).append(dot).append(kLineEnd);
    shortElement.append("WAIT").append(dot).append(kLineEnd);
    longElement.append("TONE").append(tone).append(dots).append(kLineEnd);
    longElement.append("WAIT").append(dot).append(kLineEnd);
    longPause.append("WAIT").append(dots).append(kLineEnd);
  }

  const std::string& of(char element) const {
    if (element == 'S') return shortElement;
    if (element == 'L') return longElement;
    return longPause;
  }

  std::string shortElement;  // a tone of one dot, one dot of silence
  std::string longElement;   // a tone of three dots, one dot of silence
  std::string longPause;     // three dots of silence
};

void appendElements(std::string& page, std::string_view elements, const ElementLines& lines) {
  for (const char element : elements) page += lines.of(element);
}

}  // namespace

void writeElements(std::string& page, std::string_view elements, const PageTiming& timing) {
  appendElements(page, elements, ElementLines(timing));
}

std::string pageHeader(std::string_view userName) {
  std::string name(userName);
  for (char& c : name) {
    if (c == '\r' || c == '\n' || c == '\x1A' || c == '\0') c = ' ';
  }
  std::string header = ";PAGE.RA file created by DITDAHS ";
  header.append(kShortVersion).append(" - Morse code pages for RemoteAccess");
  header.append(kLineEnd);
  header.append(";Morse code page for name: ").append(name).append(kLineEnd);
  header.append(";").append(kLineEnd);
  return header;
}

void writePageFile(Host& host, Report& report, const RunSettings& settings) {
  const PageTiming timing = computeDotLength(settings.speed, settings.tone);
  report.reportText(prefixed("Creating PAGE.RA file: "));
  const auto file = host.replaceFile(host.hostPathOf(DosName::written(kPageName)));
  const ElementLines lines(timing);
  std::string page = pageHeader(settings.userName);
  std::size_t size = page.size();
  for (const char ch : settings.userName) {
    for (const char element : elementsFor(ch)) size += lines.of(element).size();
  }
  file->reserve(size);
  // The header may be longer than the buffer; after it, lines are written
  // whenever the buffer is full.
  page.reserve(std::max(page.size(), kPageBuffer) + lines.longElement.size() * 8);
  for (const char ch : settings.userName) {
    appendElements(page, elementsFor(ch), lines);
    while (page.size() >= kPageBuffer) {
      file->write(std::string_view(page).substr(0, kPageBuffer));
      page.erase(0, kPageBuffer);
    }
  }
  file->write(page);
  file->commit();
  report.reportLine("Done!");
}

}  // namespace ditdahs
