#include "page/page_file.h"

#include <array>
#include <cstring>
#include <memory>

#include "common/page_mark.h"
#include "common/version.h"
#include "page/morse.h"
#include "page/number_text.h"

namespace ditdahs {
namespace {

constexpr std::string_view kPageName = "PAGE.RA";
constexpr std::string_view kLineEnd = "\r\n";
// Lines reach the file whenever this much of them is waiting, and at the
// end; a page of up to kWholePage bytes (a name of 120 characters makes
// about 8 KB) is held whole and goes out in one write.
constexpr std::size_t kPageBuffer = 4096;
constexpr std::size_t kWholePage = 8192;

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

  // The lines of every element, one after the other.
  std::size_t sizeOf(std::string_view elements) const {
    std::size_t size = 0;
    for (const char element : elements) size += of(element).size();
    return size;
  }

  std::string shortElement;  // a tone of one dot, one dot of silence
  std::string longElement;   // a tone of three dots, one dot of silence
  std::string longPause;     // three dots of silence
};

// One entry of the Morse table as the page keys it: the size of its lines,
// and where the buffer holds them while it does.
struct KeyedEntry {
  std::size_t size = 0;  // 0 until the entry is first keyed
  std::size_t at = 0;
  std::size_t filling = 0;  // the buffer's filling that holds them; 0 for none
};

// The page on its way to the file, in one buffer: a character's lines are
// made from the element lines once and copied from their last place in the
// buffer for the character's next turns, while the buffer holds them.
class PageBuffer {
 public:
  PageBuffer(ReplacementFile& file, const ElementLines& lines, std::size_t capacity)
      : file_(file), lines_(lines), bytes_(new char[capacity]), capacity_(capacity) {}

  void append(std::string_view text) {
    if (text.size() > capacity_ - used_) flush();
    if (text.size() > capacity_) {
      file_.write(text);
      return;
    }
    std::memcpy(bytes_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }

  // The name's characters, each in its turn: most turns copy lines the
  // buffer holds.
  void keyName(std::string_view name, std::array<KeyedEntry, kMorseEntries>& entries) {
    for (const char ch : name) {
      KeyedEntry& entry = entries[morseEntry(ch)];
      if (entry.filling == filling_ && entry.size <= capacity_ - used_) {
        std::memcpy(bytes_.get() + used_, bytes_.get() + entry.at, entry.size);
        entry.at = used_;
        used_ += entry.size;
      } else {
        key(entry, elementsFor(ch));
      }
    }
  }

  void flush() {
    if (used_ == 0) return;
    file_.write(std::string_view(bytes_.get(), used_));
    used_ = 0;
    ++filling_;
  }

 private:
  void key(KeyedEntry& entry, std::string_view elements) {
    if (entry.size > capacity_) {  // never with a buffer of one character's lines
      for (const char element : elements) append(lines_.of(element));
      return;
    }
    if (entry.size > capacity_ - used_) flush();
    char* to = bytes_.get() + used_;
    // The last filling's bytes stay in the buffer until this one reaches them.
    // (An entry never keyed, at 0 in no filling, passes neither test.)
    if (entry.filling == filling_ ||
        (entry.filling + 1 == filling_ && used_ + entry.size <= entry.at)) {
      std::memcpy(to, bytes_.get() + entry.at, entry.size);
    } else {
      for (const char element : elements) {
        const std::string& line = lines_.of(element);
        std::memcpy(to, line.data(), line.size());
        to += line.size();
      }
    }
    entry.at = used_;
    entry.filling = filling_;
    used_ += entry.size;
  }

  ReplacementFile& file_;
  const ElementLines& lines_;
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  std::size_t filling_ = 1;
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
  std::string header(kPageMark);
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
  const std::string header = pageHeader(settings.userName);
  std::array<KeyedEntry, kMorseEntries> entries;
  std::size_t size = header.size();
  for (const char ch : settings.userName) {
    KeyedEntry& entry = entries[morseEntry(ch)];
    if (entry.size == 0) entry.size = lines.sizeOf(elementsFor(ch));
    size += entry.size;
  }
  file->reserve(size);
  {
    PageBuffer page(*file, lines, size <= kWholePage ? size : kPageBuffer);
    page.append(header);
    page.keyName(settings.userName, entries);
    page.flush();
  }
  file->commit();
  report.reportLine("Done!");
}

}  // namespace ditdahs
