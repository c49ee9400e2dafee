#include "page/page_file.h"

#include <array>

#include "common/version.h"
#include "page/morse.h"
#include "page/number_text.h"

namespace ditdahs {
namespace {

constexpr std::string_view kPageName = "PAGE.RA";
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

void writePageFile(Files& files, Report& report, const RunSettings& settings) {
  const PageTiming timing = computeDotLength(settings.speed, settings.tone);
  report.reportText(prefixed("Creating PAGE.RA file: "));
  const auto file = files.replaceFile(files.placeOf(DosName::written(kPageName)));
  KeyedCharacters keyed(timing);
  const std::string header = pageHeader(settings.userName);
  std::size_t size = header.size();
  for (const char ch : settings.userName) size += keyed.of(ch).size();
  file->reserve(size);
  file->write(header);
  for (const char ch : settings.userName) file->write(keyed.of(ch));
  file->commit();
  report.reportLine("Done!");
}

}  // namespace ditdahs
