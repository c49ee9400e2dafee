#include "page/vip_list.h"

#include <cstdint>
#include <cstring>

#include "settings/text.h"

namespace ditdahs {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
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

// The first stop in [p, end), thirty-two bytes at a time: a list is mostly
// names, and most fit in one step.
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

// Blanks, tabs and line feeds before, blanks after.
void trimUnquoted(std::string_view& entry) {
  while (!entry.empty() &&
         (entry.front() == ' ' || entry.front() == '\t' || entry.front() == '\n')) {
    entry.remove_prefix(1);
  }
  while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
}

}  // namespace

ListReader::ListReader(InputFile& file)
    : file_(file), buffer_(kBufferSize), next_(buffer_.data()), filled_(buffer_.data()) {}

int ListReader::peek() {
  if (ended_) return -1;
  if (next_ == filled_) {
    const std::size_t got = file_.read(buffer_.data(), buffer_.size());
    next_ = buffer_.data();
    filled_ = next_ + got;
    if (got == 0) {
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

int ListReader::collect(std::string& entry, bool quoted) {
  for (;;) {
    if (peek() < 0) return -1;
    const char* stop =
        quoted ? findStop(next_, filled_, kQuotedStops) : findStop(next_, filled_, kUnquotedStops);
    entry.append(next_, stop);
    next_ = stop;
    if (stop == filled_) continue;
    const int c = peek();  // the stop itself; Ctrl-Z ends the list here
    if (c < 0) return -1;
    skip();
    if (c != '\0') return c;
  }
}

bool ListReader::readListEntry(std::string_view& entry) {
  // The usual entry: unquoted and ended by a comma or a line end, all of it
  // and its line end in the buffer.
  if (rest_ == Rest::nothing && next_ != filled_ && *next_ != ' ' && *next_ != '"') {
    const char* stop = findStop(next_, filled_, kUnquotedStops);
    if (stop != filled_ && stop + 1 != filled_ &&
        (*stop == ',' || *stop == '\r' || *stop == '\n')) {
      entry = std::string_view(next_, static_cast<std::size_t>(stop - next_));
      next_ = (stop[0] == '\r' && stop[1] == '\n') ? stop + 2 : stop + 1;
      trimUnquoted(entry);
      return true;
    }
  }
  return readOtherEntry(entry);
}

bool ListReader::readOtherEntry(std::string_view& entry) {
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
      entry = std::string_view(next_, static_cast<std::size_t>(stop - next_));
      c = static_cast<unsigned char>(*stop);
      next_ = stop + 1;
    } else {
      scratch_.clear();
      c = collect(scratch_, quoted);
      entry = scratch_;
    }
  } else {
    entry = {};
  }

  if (quoted) {
    if (c == '"') rest_ = Rest::afterQuote;
    return true;
  }
  if (c == '\r') rest_ = Rest::lineFeed;
  trimUnquoted(entry);
  return true;
}

void checkVipList(Host& host, Report& report, RunSettings& settings) {
  report.reportText(prefixed("Checking VIP.CTL for ") + settings.userName + ": ");
  settings.vipFound = false;
  std::string path;
  if (host.findOrdinaryFile(settings.raDirectory + "VIP.CTL", path) == SearchResult::found) {
    const auto file = host.openForReading(path);
    ListReader list(*file);
    std::string_view entry;
    // The whole list is read, even after a match.
    while (!list.atEnd() && list.readListEntry(entry)) {
      if (sameIgnoringAsciiCase(entry, settings.userName)) settings.vipFound = true;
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
