#include "page/vip_list.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "common/text.h"

namespace ditdahs {
namespace {

constexpr char kEndOfFile = '\x1A';

// The list is searched a machine word at a time (32 bits on a 386, 64 on
// x86-64), in plain integer arithmetic. The search stops at every control
// byte, at the comma of an unquoted entry or the closing quote of a quoted
// one, and at the byte 80h above that mark (less to compute than to pass it
// over). A stop that does not end the entry (a tab, a line end in quotes)
// stays in it, and the search goes on after it.
using Word = std::size_t;
constexpr Word kOnes = ~Word{0} / 0xFF;  // 01h in every byte
constexpr Word kLowBits = kOnes * 0x7F;
constexpr Word kHighBits = kOnes * 0x80;

// The bytes at p as one word, the first in its lowest byte whatever the
// machine's byte order. Compilers make it one load where it is inlined; the
// DOS build, made for size, inlines it only while it has one caller.
template <std::size_t... i>
Word wordAt(const unsigned char* p, std::index_sequence<i...>) {
  return ((Word{p[i]} << (8 * i)) | ...);
}

Word wordAt(const char* p) {
  return wordAt(reinterpret_cast<const unsigned char*>(p),
                std::make_index_sequence<sizeof(Word)>{});
}

// The high bit of each byte of word that is below 20h, or whose low seven
// bits are mark's (a byte below 80h, repeated in every byte), and no other
// bit. Only low seven bits are added, so no byte carries into the next.
constexpr Word hitsIn(Word word, Word mark) {
  const Word printable = ((word & kLowBits) + kOnes * (0x80 - 0x20)) | word;  // high bit: 20h up
  const Word unlike = ((word ^ mark) & kLowBits) + kLowBits;  // high bit: not like the mark
  return ~((printable & unlike) | kLowBits);
}

static_assert(hitsIn(kOnes * 'A', kOnes * ',') == 0);
static_assert(hitsIn(kOnes * ' ', kOnes * ',') == 0);
static_assert(hitsIn(kOnes * 0x1F, kOnes * ',') == kHighBits);
static_assert(hitsIn(kOnes * ',', kOnes * ',') == kHighBits);
static_assert(hitsIn(kOnes * 0xAC, kOnes * ',') == kHighBits);
static_assert(hitsIn(kOnes * 0x9F, kOnes * ',') == 0);
static_assert(hitsIn((kOnes * 'A' & ~Word{0xFF00}) | 0x2C00, kOnes * ',') == 0x8000);

// How many bytes come before the first one whose high bit is set in hits,
// which is not zero: adding the top bit changes nothing, and tells the
// compiler so.
std::size_t firstMarked(Word hits) {
  return static_cast<std::size_t>(std::countr_zero(hits | ~(~Word{0} >> 1))) / 8;
}

// The first byte in [p, end) below 20h or like mark (mark, or mark + 80h),
// or end.
const char* findControlOr(const char* p, const char* end, char mark) {
  const Word marks = kOnes * static_cast<unsigned char>(mark);
  std::size_t words = static_cast<std::size_t>(end - p) / sizeof(Word);
  if (words != 0) {
    do {
      const Word hits = hitsIn(wordAt(p), marks);
      if (hits != 0) return p + firstMarked(hits);
      p += sizeof(Word);
    } while (--words != 0);
  }
  while (p != end && static_cast<unsigned char>(*p) >= 0x20 && (*p & 0x7F) != mark) ++p;
  return p;
}

}  // namespace

ListReader::ListReader(InputFile& file, std::size_t limit) : file_(file), limit_(limit) {}

int ListReader::peek() {
  if (next_ != filled_ && *next_ != kEndOfFile) return static_cast<unsigned char>(*next_);
  return refill();
}

int ListReader::refill() {
  if (next_ == filled_ && !over_) {
    const std::string_view got = file_.read();
    next_ = got.data();
    filled_ = next_ + got.size();
    over_ = got.empty();
  }
  if (next_ != filled_ && *next_ == kEndOfFile) {
    over_ = true;
    next_ = filled_;
  }
  return next_ != filled_ ? static_cast<unsigned char>(*next_) : -1;
}

void ListReader::takeRest() {
  const Rest rest = rest_;
  rest_ = Rest::nothing;
  int c = 0;
  if (rest == Rest::afterQuote) {
    while ((c = peek()) == ' ' || c == '\0') ++next_;
    if (c == ',' || c == '\n') ++next_;
    if (c != '\r') return;
    ++next_;
  }
  while ((c = peek()) == '\0') ++next_;
  if (c == '\n') ++next_;
}

int ListReader::startEntry() {
  int c = 0;
  while ((c = peek()) == ' ' || c == '\0') ++next_;
  return c;
}

void ListReader::collect(std::string_view piece, bool quoted, bool first) {
  if (first) {
    scratch_.clear();
    started_ = quoted;
    length_ = 0;
    value_ = 0;
  }
  if (!started_) {
    const auto blanks = piece.find_first_not_of(" \t");
    if (blanks == std::string_view::npos) return;
    piece.remove_prefix(blanks);
    started_ = true;
  }
  if (scratch_.size() < limit_) {
    scratch_.append(piece.data(), std::min(piece.size(), limit_ - scratch_.size()));
  }
  length_ += piece.size();
  const auto last = quoted ? piece.size() - 1 : piece.find_last_not_of(' ');
  if (last != std::string_view::npos) value_ = length_ - piece.size() + last + 1;
}

bool ListReader::readListEntry(ListEntry& entry) {
  if (rest_ != Rest::nothing) takeRest();
  int c = next_ != filled_ ? static_cast<unsigned char>(*next_) : -1;
  if (c <= ' ') c = startEntry();  // blanks, NUL bytes, a refill or the end
  if (c < 0) return false;
  const bool quoted = c == '"';
  if (quoted) ++next_;
  const char mark = quoted ? '"' : ',';

  for (bool cut = false;; cut = true) {
    const char* stop = findControlOr(next_, filled_, mark);
    std::string_view piece(next_, static_cast<std::size_t>(stop - next_));
    next_ = stop;
    if (stop != filled_) {
      const char end = *stop;
      ++next_;
      if ((!quoted && (end == '\r' || end == '\n')) || end == mark) {
        // The byte that ends the entry is taken with it, and a carriage
        // return's line feed: now when it is there, otherwise on the next call.
        if (quoted) {
          rest_ = Rest::afterQuote;
        } else if (end == '\r') {
          if (next_ != filled_ && *next_ == '\n') {
            ++next_;
          } else {
            rest_ = Rest::lineFeed;
          }
        }
        // Most entries lie whole in the buffer and are handed out from it:
        // blanks before them are skipped, and a tab would have cut them, so
        // only blanks after them are trimmed.
        if (!cut) {
          if (!quoted) {
            while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
          }
          entry.kept = std::string_view(piece.data(), std::min(piece.size(), limit_));
          entry.longer = piece.size() > limit_;
          return true;
        }
        collect(piece, quoted, false);
        break;
      }
      // Other bytes that stopped the search are kept (a tab, a line end in
      // quotes, the byte 80h above the mark), NUL bytes dropped; a Ctrl-Z
      // ends the list, and stays.
      if (end == kEndOfFile) {
        --next_;
      } else if (end != '\0') {
        piece = std::string_view(piece.data(), piece.size() + 1);
      }
    }
    // The others come in pieces, cut by the end of the buffer or the bytes
    // above.
    collect(piece, quoted, !cut);
    if (peek() < 0) break;
  }
  entry.kept = std::string_view(scratch_.data(), std::min(value_, scratch_.size()));
  entry.longer = value_ > limit_;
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
    while (reader.readListEntry(entry)) {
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
