#include "page/vip_list.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "common/text.h"

namespace ditdahs {
namespace {

constexpr char kEndOfFile = '\x1A';

// The search for the end of an entry is the hot loop: every byte of the
// list passes through it, and most entries take the path of nextEntry that
// hands them out from the buffer. Check a change to either with
// bench/run --lists (the Linux program beside grep) and bench/dos
// (DITDAHS.COM under DOSBox as a 386, beside a scan of the same file).
//
// The search stops at every byte below 20h and at the mark: the comma of an
// unquoted entry or the closing quote of a quoted one. Both marks lie in
// 20h to 3Fh, so flipping the bits that a mark has below 20h turns it into
// 20h and keeps every byte below 20h below it, and no other byte comes out
// 20h or less: the stops are the bytes that come out below 21h.
constexpr unsigned char flipFor(char mark) { return static_cast<unsigned char>(mark ^ 0x20); }
static_assert(flipFor(',') < 0x20 && flipFor('"') < 0x20);

// The list is searched a machine word at a time (32 bits on a 386, 64 on
// x86-64), in plain integer arithmetic.
using Word = std::size_t;
constexpr Word kOnes = ~Word{0} / 0xFF;  // 01h in every byte
constexpr Word kHighBits = kOnes * 0x80;

// The bytes at p as one word, the first in its lowest byte whatever the
// machine's byte order. Compilers make it one load where it is inlined.
template <std::size_t... i>
[[gnu::always_inline]] inline Word wordAt(const unsigned char* p, std::index_sequence<i...>) {
  return ((Word{p[i]} << (8 * i)) | ...);
}

[[gnu::always_inline]] inline Word wordAt(const char* p) {
  return wordAt(reinterpret_cast<const unsigned char*>(p),
                std::make_index_sequence<sizeof(Word)>{});
}

// A flipped word less 21h in every byte, its high bits only: one is set
// where the byte was below 21h or above A0h, and none elsewhere up to the
// first such byte (a byte below 21h borrows from the one above it).
constexpr Word marksIn(Word flipped) { return (flipped - kOnes * 0x21) & kHighBits; }

[[gnu::always_inline]] inline Word marksAt(const char* p, Word flips) {
  return marksIn(wordAt(p) ^ flips);
}

static_assert(marksIn(kOnes * 'A') == 0 && marksIn(kOnes * 0x21) == 0);
static_assert(marksIn(kOnes * 0xA0) == 0 && marksIn(kOnes * 0xA1) == kHighBits);
static_assert(marksIn(kOnes * 0x20) == kHighBits && marksIn(kOnes * 0x00) == kHighBits);
static_assert((marksIn((kOnes * 'A' & ~Word{0xFF00}) | 0x2000) & 0xFFFF) == 0x8000);

// How many bytes come before the first one marked in marks, which has only
// high bits and at least one: adding the top bit changes nothing, and tells
// the compiler so.
std::size_t firstMarked(Word marks) {
  return static_cast<std::size_t>(std::countr_zero(marks | ~(~Word{0} >> 1))) / 8;
}

// The first byte in [p, end) below 20h or equal to the mark whose flip is
// given, or end. Inlined into the hot path, where the mark is the comma: the
// DOS build, made for size, would otherwise call it for every entry.
[[gnu::always_inline]] inline const char* findStop(const char* p, const char* end,
                                                   unsigned char flip) {
  const Word flips = kOnes * flip;
  const auto stops = [flip](const char* at) {
    return (static_cast<unsigned char>(*at) ^ flip) <= 0x20;
  };
  // Four words a turn, each tested as it comes, in a loop that counts down
  // and tests at its end: the fewest instructions on a 386. The test also
  // marks bytes above A0h, which are few in a list; the byte it marks first
  // is looked at again, and the search goes on after it when it is one of
  // those.
  for (;;) {
    std::size_t turns = static_cast<std::size_t>(end - p) / (4 * sizeof(Word));
    if (turns == 0) break;
    Word marks = 0;
    do {
      if ((marks = marksAt(p, flips)) != 0) break;
      p += sizeof(Word);
      if ((marks = marksAt(p, flips)) != 0) break;
      p += sizeof(Word);
      if ((marks = marksAt(p, flips)) != 0) break;
      p += sizeof(Word);
      if ((marks = marksAt(p, flips)) != 0) break;
      p += sizeof(Word);
    } while (--turns != 0);
    if (marks == 0) break;
    p += firstMarked(marks);
    if (stops(p)) return p;
    ++p;
  }
  // The few bytes after the last turn are at the end of the buffer.
  while (p != end && !stops(p)) ++p;
  return p;
}

// The same, called: for the entries that come in pieces.
const char* findStopFor(const char* p, const char* end, bool quoted) {
  return findStop(p, end, flipFor(quoted ? '"' : ','));
}

// Whether c, met where the search stopped, ends the entry.
[[gnu::always_inline]] inline bool endsEntry(int c, bool quoted) {
  return quoted ? c == '"' : c == '\r' || c == ',' || c == '\n';
}

// An entry collected piece by piece in text: no more than limit bytes of it
// are kept; of an unquoted one, blanks and tabs before it are never kept and
// blanks after it are counted out at the end.
class Pieces {
 public:
  Pieces(std::string& text, std::size_t limit, bool quoted)
      : text_(text), limit_(limit), quoted_(quoted), started_(quoted) {
    text_.clear();
  }

  void add(std::string_view piece) {
    if (!started_) {
      const auto blanks = piece.find_first_not_of(" \t");
      if (blanks == std::string_view::npos) return;
      piece.remove_prefix(blanks);
      started_ = true;
    }
    if (text_.size() < limit_) {
      text_.append(piece.data(), std::min(piece.size(), limit_ - text_.size()));
    }
    length_ += piece.size();
    const auto last = quoted_ ? piece.size() - 1 : piece.find_last_not_of(' ');
    if (last != std::string_view::npos) value_ = length_ - piece.size() + last + 1;
  }

  ListEntry entry() const { return {std::string_view(text_).substr(0, value_), value_ > limit_}; }

 private:
  std::string& text_;
  std::size_t limit_;
  bool quoted_;
  bool started_;            // a byte of the value has come
  std::size_t length_ = 0;  // the bytes that came, from the first of the value
  std::size_t value_ = 0;   // of those, the value's: up to its last byte not a blank
};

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

int ListReader::startEntry() {
  int c = 0;
  while ((c = peek()) == ' ' || c == '\0') ++next_;
  return c;
}

void ListReader::takeEnd(int end) {
  int c = 0;
  if (end == '"') {
    while ((c = peek()) == ' ' || c == '\0') ++next_;
    if (c == ',' || c == '\n') ++next_;
    if (c != '\r') return;
    ++next_;
  }
  while ((c = peek()) == '\0') ++next_;
  if (c == '\n') ++next_;
}

template <typename Take>
[[gnu::always_inline]] inline bool ListReader::wholeEntry(Take& take, const char* stop) {
  if (stop == filled_) return false;
  const char end = *stop;
  const char* after = stop + 1;  // past the end and what belongs to it
  if (end == '\r') {
    // The line feed that should follow is looked at here too; where it is
    // not next, the entry is collected.
    if (after == filled_ || *after != '\n') return false;
    ++after;
  } else if (end != ',' && end != '\n') {
    return false;
  }
  const char* const first = next_;
  std::size_t size = static_cast<std::size_t>(stop - first);
  // Blanks before it were skipped and a tab would have stopped the search,
  // so only blanks after it are trimmed.
  while (size != 0 && first[size - 1] == ' ') --size;
  next_ = after;
  take(std::string_view(first, size), size > limit_);
  return true;
}

ListEntry ListReader::collectEntry(bool quoted, const char* stop) {
  Pieces value(scratch_, limit_, quoted);
  int c = 0;
  for (;;) {
    value.add(std::string_view(next_, static_cast<std::size_t>(stop - next_)));
    next_ = stop;
    c = peek();  // the byte that stopped the search, or the first of the next read
    if (c < 0 || endsEntry(c, quoted)) break;
    if (c < 0x20) {
      // A tab, another control byte or a line end in quotes is the entry's;
      // a NUL byte is dropped.
      ++next_;
      if (c != '\0') value.add(std::string_view(next_ - 1, 1));
    }
    stop = findStopFor(next_, filled_, quoted);
  }
  if (c >= 0) {
    ++next_;
    if (c == '\r' || c == '"') takeEnd(c);
  }
  return value.entry();
}

template <typename Take>
[[gnu::always_inline]] inline bool ListReader::nextEntry(Take take) {
  // Blanks, NUL bytes, a Ctrl-Z and the quote lie below 23h, and so does one
  // byte that starts an entry as a letter does: one test passes most
  // entries.
  if (next_ == filled_ || (static_cast<unsigned char>(*next_) <= '"' && *next_ != '!')) {
    const int first = startEntry();
    if (first < 0) return false;
    if (first == '"') {
      ++next_;
      const ListEntry entry = collectEntry(true, findStopFor(next_, filled_, true));
      take(entry.kept, entry.longer);
      return true;
    }
  }
  // An unquoted entry starts next.
  const char* const stop = findStop(next_, filled_, flipFor(','));
  if (!wholeEntry(take, stop)) {
    const ListEntry entry = collectEntry(false, stop);
    take(entry.kept, entry.longer);
  }
  return true;
}

// What nextEntry hands an entry to: its value, or when it is longer than the
// limit, at least the limit's first bytes of it, and whether it is. Inlined,
// as nextEntry is.
template <typename Function>
struct Inlined {
  Function function;
  [[gnu::always_inline]] void operator()(std::string_view value, bool longer) {
    function(value, longer);
  }
};
template <typename Function>
Inlined(Function) -> Inlined<Function>;

bool ListReader::readListEntry(ListEntry& entry) {
  return nextEntry(Inlined{[&](std::string_view value, bool longer) {
    entry.kept = std::string_view(value.data(), std::min(value.size(), limit_));
    entry.longer = longer;
  }});
}

bool ListReader::holds(std::string_view name) {
  bool found = false;
  // The whole list is read, even after a match.
  while (nextEntry(Inlined{[&](std::string_view value, bool longer) {
    if (!longer && sameIgnoringAsciiCase(value, name)) found = true;
  }})) {
  }
  return found;
}

void checkVipList(Files& files, Report& report, RunSettings& settings) {
  report.reportText(prefixed("Checking VIP.CTL for ") + settings.userName + ": ");
  settings.vipFound = false;
  const SearchOutcome list = files.findOrdinaryFile(settings.raDirectory / "VIP.CTL");
  // A list that is there but cannot be looked at counts as none; the sysop
  // is told why.
  if (!list.problem.empty()) report.explain(list.problem);
  if (list.found) {
    const auto file = files.openForReading(*list.place);
    // No entry longer than the name can match it, so no more of one is kept.
    settings.vipFound = ListReader(*file, settings.userName.size()).holds(settings.userName);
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
