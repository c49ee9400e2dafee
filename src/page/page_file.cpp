#include "page/page_file.h"

#include <array>
#include <utility>

#include "common/page_mark.h"
#include "common/version.h"
#include "page/morse.h"
#include "page/number_text.h"

namespace ditdahs {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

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

// The lines of each entry of the Morse table, made the first time a
// character keys it.
class KeyedCharacters {
 public:
  explicit KeyedCharacters(const PageTiming& timing) : lines_(timing) {}

  const std::string& of(char ch) {
    std::string& keyed = entries_[morseEntry(ch)];
    if (keyed.empty()) {
      for (const char element : elementsFor(ch)) keyed += lines_.of(element);
    }
    return keyed;
  }

 private:
  ElementLines lines_;
  std::array<std::string, kMorseEntries> entries_;
};

}  // namespace

void writeElements(std::string& page, std::string_view elements, const PageTiming& timing) {
  const ElementLines lines(timing);
  for (const char element : elements) page += lines.of(element);
}

std::string pageHeader(std::string_view userName) {
  constexpr std::string_view kCredit = " - Morse code pages for RemoteAccess";
  constexpr std::string_view kNameLine = ";Morse code page for name: ";
  // One block of the size it comes to, with the name written into it: grown
  // a piece at a time, a long name's header would take three at once.
  std::string header;
  header.reserve(kPageMark.size() + std::string_view(kShortVersion).size() + kCredit.size() +
                 kNameLine.size() + userName.size() + 1 + 3 * kLineEnd.size());
  header.append(kPageMark).append(kShortVersion).append(kCredit).append(kLineEnd);
  header.append(kNameLine);
  const std::size_t name = header.size();
  header.append(userName);
  for (std::size_t i = name; i < header.size(); ++i) {
    const char c = header[i];
    if (c == '\r' || c == '\n' || c == '\x1A' || c == '\0') header[i] = ' ';
  }
  header.append(kLineEnd).append(";").append(kLineEnd);
  return header;
}

void writePageFile(Files& files, Report& report, const RunSettings& settings) {
  const PageTiming timing = computeDotLength(settings.speed, settings.tone);
  report.reportText(prefixed("Creating PAGE.RA file: "));
  auto place = files.placeOf(DosName::written(kPageName));
  const std::string shown = place->shown();
  const auto file = files.replaceFile(std::move(place), kPageMark);
  KeyedCharacters keyed(timing);
  const std::string header = pageHeader(settings.userName);
  std::size_t size = header.size();
  for (const char ch : settings.userName) size += keyed.of(ch).size();
  file->reserve(size);
  file->write(header);
  for (const char ch : settings.userName) file->write(keyed.of(ch));
  const Committed committed = file->commit();
  if (!committed.problem.empty()) failRun(withPageInPlace(committed.problem, shown, committed));
  report.reportLine("Done!");
}

std::string withPageInPlace(std::string_view cause, std::string_view page,
                            const Committed& committed) {
  std::string text(cause);
  text.append(" (the new page ").append(page).append(" is in place");
  if (committed.mayNotSurviveACrash) text.append(" but may not survive a crash");
  if (committed.oldContentsLeft) text.append("; the old page stays beside it");
  return text.append(")");
}

}  // namespace ditdahs
