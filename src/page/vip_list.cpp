#include "page/vip_list.h"

#include <cstdint>
#include <cstring>

#include "common/text.h"

namespace ditdahs {
namespace {

constexpr char kEndOfFile = '\x1A';

// The bytes that end the bytes of an entry, the printable one first. NUL is
// among them so that it can be dropped, Ctrl-Z so that the list ends there.
constexpr char kUnquotedStops[] = {',', '\r', '\n', '\0', kEndOfFile};
constexpr char kQuotedStops[] = {'"', '\0', kEndOfFile};

template <std::size_t N>
bool isStop(char c, const char (&stops)[N]) {
  for (const char stop : stops) {
    if (c == stop) return true;
  }
  return false;
}

#if defined(__SSE2__)
// Where the stops are among the sixteen bytes at p: a byte of ones for each.
// Every stop but the comma and the quote is a control byte, so a block is
// tested for those two and for control bytes; a hit that is some other control
// byte (a tab) is passed over by the caller.
inline void markStops(const char* p, unsigned char printable, std::uint64_t (&halves)[2]) {
  using Block = unsigned char __attribute__((vector_size(16)));
  Block bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  const Block hits =
      reinterpret_cast<Block>(bytes < 0x20) | reinterpret_cast<Block>(bytes == printable);
  std::memcpy(halves, &hits, sizeof halves);
}

// The first stop in [p, end), thirty-two bytes at a time where the processor
// has vector registers: a list is mostly names, and most fit in one step.
template <std::size_t N>
[[gnu::always_inline]] inline const char* findStop(const char* p, const char* end,
                                                   const char (&stops)[N]) {
  const unsigned char printable = stops[0];  // ',' or '"'
  while (end - p >= 32) {
    std::uint64_t low[2];
    std::uint64_t high[2];
    markStops(p, printable, low);
    markStops(p + 16, printable, high);
    const char* hit = nullptr;
    if (low[0] != 0) {
      hit = p + __builtin_ctzll(low[0]) / 8;
    } else if (low[1] != 0) {
      hit = p + 8 + __builtin_ctzll(low[1]) / 8;
    } else if (high[0] != 0) {
      hit = p + 16 + __builtin_ctzll(high[0]) / 8;
    } else if (high[1] != 0) {
      hit = p + 24 + __builtin_ctzll(high[1]) / 8;
    } else {
      p += 32;
      continue;
    }
    if (isStop(*hit, stops)) return hit;
    p = hit + 1;
  }
  while (p != end && !isStop(*p, stops)) ++p;
  return p;
}

#else
// The first stop in [p, end), a byte at a time.
template <std::size_t N>
inline const char* findStop(const char* p, const char* end, const char (&stops)[N]) {
  while (p != end && !isStop(*p, stops)) ++p;
  return p;
}
#endif

// Blanks, tabs and line feeds before, blanks after.
void trimUnquoted(std::string_view& entry) {
  while (!entry.empty() &&
         (entry.front() == ' ' || entry.front() == '\t' || entry.front() == '\n')) {
    entry.remove_prefix(1);
  }
  while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
}

}  // namespace

// Takes an entry's bytes piece by piece and keeps no more than the limit of
// its value: blanks at the end of an unquoted one are counted, and kept only
// once something follows them.
struct ListReader::Collector {
  std::string& kept;
  std::size_t limit;
  bool trimmed;  // unquoted
  bool started = false;
  std::size_t blanks = 0;
  bool longer = false;

  void keep(std::string_view bytes) {
    const std::size_t room = limit - kept.size();
    if (bytes.size() > room) longer = true;
    kept.append(bytes.substr(0, room));
  }

  void keepBlanks() {
    const std::size_t room = limit - kept.size();
    if (blanks > room) longer = true;
    kept.append(std::min(blanks, room), ' ');
    blanks = 0;
  }

  void add(std::string_view bytes) {
    if (longer) return;
    if (!trimmed) return keep(bytes);
    if (!started) {
      const auto first = bytes.find_first_not_of(" \t\n");
      if (first == std::string_view::npos) return;
      bytes.remove_prefix(first);
      started = true;
    }
    const auto last = bytes.find_last_not_of(' ');
    if (last == std::string_view::npos) {
      blanks += bytes.size();
      return;
    }
    keepBlanks();
    keep(bytes.substr(0, last + 1));
    blanks = bytes.size() - last - 1;
  }
};

ListReader::ListReader(InputFile& file, std::size_t limit) : file_(file), limit_(limit) {}

int ListReader::peek() {
  if (ended_) return -1;
  if (next_ == filled_) {
    const std::string_view got = file_.read();
    next_ = got.data();
    filled_ = next_ + got.size();
    if (got.empty()) {
      ended_ = true;
      return -1;
    }
  }
  const char c = *next_;
  if (c == kEndOfFile) {
    ended_ = true;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

void ListReader::skipRest() {
  const Rest rest = rest_;
  rest_ = Rest::nothing;
  if (rest == Rest::lineFeed) {
    if (peek() == '\n') skip();
  } else if (rest == Rest::afterQuote) {
    while (peek() == ' ') skip();
    const int c = peek();
    if (c == ',' || c == '\n') {
      skip();
    } else if (c == '\r') {
      skip();
      if (peek() == '\n') skip();
    }
  }
}

bool ListReader::atEnd() {
  if (rest_ == Rest::nothing && next_ != filled_) return *next_ == kEndOfFile;
  return atOtherEnd();
}

bool ListReader::atOtherEnd() {
  skipRest();
  return peek() < 0;
}

int ListReader::collect(Collector& entry, bool quoted) {
  for (;;) {
    if (peek() < 0) return -1;
    const char* stop =
        quoted ? findStop(next_, filled_, kQuotedStops) : findStop(next_, filled_, kUnquotedStops);
    entry.add(std::string_view(next_, static_cast<std::size_t>(stop - next_)));
    next_ = stop;
    if (stop == filled_) continue;
    const int c = peek();  // the stop itself; Ctrl-Z ends the list here
    if (c < 0) return -1;
    skip();
    if (c != '\0') return c;
  }
}

void ListReader::handOut(std::string_view value, bool quoted, ListEntry& entry) const {
  if (!quoted) trimUnquoted(value);
  entry.longer = value.size() > limit_;
  entry.kept = value.substr(0, limit_);
}

bool ListReader::readListEntry(ListEntry& entry) {
  // The usual entry: unquoted and ended by a comma or a line end, all of it
  // and its line end in the buffer.
  if (rest_ == Rest::nothing && next_ != filled_ && *next_ != ' ' && *next_ != '"') {
    const char* stop = findStop(next_, filled_, kUnquotedStops);
    if (stop != filled_ && stop + 1 != filled_ &&
        (*stop == ',' || *stop == '\r' || *stop == '\n')) {
      handOut(std::string_view(next_, static_cast<std::size_t>(stop - next_)), false, entry);
      next_ = (stop[0] == '\r' && stop[1] == '\n') ? stop + 2 : stop + 1;
      return true;
    }
  }
  return readOtherEntry(entry);
}

bool ListReader::readOtherEntry(ListEntry& entry) {
  skipRest();
  while (peek() == ' ') skip();
  if (peek() < 0) return false;
  const bool quoted = peek() == '"';
  if (quoted) skip();

  // Most entries lie whole in the buffer and are handed out from it.
  int c = -1;
  if (peek() >= 0) {
    const char* stop =
        quoted ? findStop(next_, filled_, kQuotedStops) : findStop(next_, filled_, kUnquotedStops);
    if (stop != filled_ && *stop != '\0' && *stop != kEndOfFile) {
      handOut(std::string_view(next_, static_cast<std::size_t>(stop - next_)), quoted, entry);
      c = static_cast<unsigned char>(*stop);
      next_ = stop + 1;
    } else {
      scratch_.clear();
      Collector collector{scratch_, limit_, !quoted};
      c = collect(collector, quoted);
      entry.kept = scratch_;
      entry.longer = collector.longer;
    }
  } else {
    entry = {};
  }

  if (quoted) {
    if (c == '"') rest_ = Rest::afterQuote;
  } else if (c == '\r') {
    rest_ = Rest::lineFeed;
  }
  return true;
}

void checkVipList(Host& host, Report& report, RunSettings& settings) {
  report.reportText(prefixed("Checking VIP.CTL for ") + settings.userName + ": ");
  settings.vipFound = false;
  const SearchOutcome list = host.findOrdinaryFile(settings.raDirectory / "VIP.CTL");
  // A list that is there but cannot be looked at counts as none; the sysop
  // is told why.
  if (!list.problem.empty()) report.explain(list.problem);
  if (list.found) {
    const auto file = host.openForReading(list.path);
    // No entry longer than the name can match it, so no more of one is kept.
    ListReader reader(*file, settings.userName.size());
    ListEntry entry;
    // The whole list is read, even after a match.
    while (!reader.atEnd() && reader.readListEntry(entry)) {
      if (!entry.longer && sameIgnoringAsciiCase(entry.kept, settings.userName)) {
        settings.vipFound = true;
      }
    }
    file->close();
  }
  if (settings.vipFound) {
    settings.userName = " VIP " + settings.userName;
    report.reportLine("Found!  Added VIP Morse Code.");
  } else {
    report.reportLine("Not found.");
  }
}

}  // namespace ditdahs
