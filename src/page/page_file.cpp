#include "page/page_file.h"

#include <array>
#include <optional>

#include "page/morse.h"
#include "page/number_text.h"

namespace ditdahs {
namespace {

constexpr std::string_view kPageName = "PAGE.RA";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

void writeElements(std::string& page, std::string_view elements, const PageTiming& timing) {
  const std::string tone = "TONE" + numberText(timing.toneHz);
  const std::string dot = numberText(timing.dotLength);
  const std::string dash = numberText(timing.dotLength * 3.0f);
  for (const char element : elements) {
    switch (element) {
      case 'S':
        page.append(tone).append(dot).append(kLineEnd);
        page.append("WAIT").append(dot).append(kLineEnd);
        break;
      case 'L':
        page.append(tone).append(dash).append(kLineEnd);
        page.append("WAIT").append(dot).append(kLineEnd);
        break;
      default:  // 'P'
        page.append("WAIT").append(dash).append(kLineEnd);
        break;
    }
  }
}

std::string pageHeader(std::string_view userName) {
  std::string name(userName);
  for (char& c : name) {
    if (c == '\r' || c == '\n' || c == '\x1A') c = ' ';
  }
  std::string header = ";PAGE.RA file created by DITDAHS v1.0 - Morse code pages for RemoteAccess";
  header.append(kLineEnd);
  header.append(";Morse code page for name: ").append(name).append(kLineEnd);
  header.append(";").append(kLineEnd);
  return header;
}

void writePageFile(Host& host, Report& report, const RunSettings& settings) {
  const PageTiming timing = computeDotLength(settings.speedText, settings.toneText);
  report.reportText(prefixed("Creating PAGE.RA file: "));
  const auto file = host.replaceFile(host.hostPathOf(DosName(kPageName)));
  std::string page = pageHeader(settings.userName);
  // Each character's lines are made once and reused: a long name repeats them.
  std::array<std::optional<std::string>, 256> keyed;
  std::size_t size = page.size();
  for (const char ch : settings.userName) {
    auto& lines = keyed[static_cast<unsigned char>(ch)];
    if (!lines) {
      lines.emplace();
      writeElements(*lines, elementsFor(ch), timing);
    }
    size += lines->size();
  }
  file->reserve(size);
  for (const char ch : settings.userName) {
    page += *keyed[static_cast<unsigned char>(ch)];
    if (page.size() >= kChunk) {
      file->write(page);
      page.clear();
    }
  }
  file->write(page);
  file->commit();
  report.reportLine("Done!");
}

}  // namespace ditdahs
