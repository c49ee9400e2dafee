#include "page/vip_list.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "common/text.h"

namespace ditdahs {
namespace {

constexpr char kEndOfFile = '\x1A';

// The search for the end of an entry reads every byte of the list; check a
// change to it with bench/run --lists (the Linux program beside grep) and
// bench/dos (DITDAHS.COM under DOSBox as a 386, beside a scan of the same
// file). It reads a machine word at a time (4 bytes on a 386, 8 on x86-64):
// a loop over single bytes takes three times as long on x86-64, and 1.6
// times as long on a 386.
//
// It stops at every byte below 20h and at the mark, the comma of an unquoted
// entry or the closing quote of a quoted one. Both marks lie in 20h to 3Fh,
// so flipping the bits that a mark has below 20h turns it into 20h, keeps
// every byte below 20h below it and leaves every other byte above it: the
// stops are the bytes that come out below 21h.
using Word = std::size_t;
constexpr Word kOnes = ~Word{0} / 0xFF;  // 01h in every byte
constexpr Word kHighBits = kOnes * 0x80;

// The bytes at p as one word, the first in its lowest byte whatever the
// machine's byte order. Compilers make it one load.
template <std::size_t... i>
Word wordAt(const unsigned char* p, std::index_sequence<i...>) {
  return ((Word{p[i]} << (8 * i)) | ...);
}

Word wordAt(const char* p) {
  return wordAt(reinterpret_cast<const unsigned char*>(p),
                std::make_index_sequence<sizeof(Word)>{});
}

// The bytes of word below 21h, and those above A0h, marked by their high
// bits, and perhaps some bytes above the first of them, which borrows from
// the next: the lowest mark is always the first such byte's.
constexpr Word marksIn(Word word) { return (word - kOnes * 0x21) & kHighBits; }
static_assert(marksIn(kOnes * 0x21) == 0 && marksIn(kOnes * 0xA0) == 0);
static_assert(marksIn(kOnes * 0xA1) == kHighBits && marksIn(kOnes * 0x20) == kHighBits);
static_assert(marksIn((kOnes * 'A' & ~Word{0xFF00}) | 0x2000) == 0x8000);

// The first byte in [p, end) below 20h or equal to mark, or end. A byte
// above A0h that the words mark is passed over (there are few in a list).
const char* findStop(const char* p, const char* end, char mark) {
  const auto flip = static_cast<unsigned char>(mark ^ 0x20);
  const auto stops = [flip](char c) { return (static_cast<unsigned char>(c) ^ flip) <= 0x20; };
  const Word flips = kOnes * flip;
  while (static_cast<std::size_t>(end - p) >= sizeof(Word)) {
    const Word marks = marksIn(wordAt(p) ^ flips);
    if (marks == 0) {
      p += sizeof(Word);
    } else {
      p += std::countr_zero(marks) / 8;
      if (stops(*p)) return p;
      ++p;
    }
  }
  while (p != end && !stops(*p)) ++p;
  return p;
}

// Whether c ends an entry: the closing quote of a quoted one, a comma or a
// line end of an unquoted one.
bool endsEntry(int c, bool quoted) {
  return quoted ? c == '"' : c == ',' || c == '\r' || c == '\n';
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
      while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) {
        piece.remove_prefix(1);
      }
      if (piece.empty()) return;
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

int ListReader::skipNuls() {
  int c = 0;
  while ((c = peek()) == '\0') ++next_;
  return c;
}

int ListReader::skipBlanks() {
  int c = 0;
  while ((c = peek()) == ' ' || c == '\0') ++next_;
  return c;
}

void ListReader::collectEntry(bool quoted, ListEntry& entry) {
  const char mark = quoted ? '"' : ',';
  Pieces value(scratch_, limit_, quoted);
  int c = 0;
  for (;;) {
    const char* stop = next_;
    while (stop != filled_ && static_cast<unsigned char>(*stop) >= 0x20 && *stop != mark) ++stop;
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
  }
  entry = value.entry();
  if (c < 0) return;  // the list ended it
  ++next_;
  if (quoted) {
    // After the closing quote: blanks, then a separator, if one is next.
    c = skipBlanks();
    if (c != ',' && c != '\r' && c != '\n') return;
    ++next_;
  }
  afterReturn_ = c == '\r';
}

bool ListReader::wholeEntry(ListEntry& entry) {
  const char* const stop = findStop(next_, filled_, ',');
  if (stop == filled_ || !endsEntry(*stop, false)) return false;
  const char* first = next_;
  while (first != stop && *first == ' ') ++first;
  if (first != stop && *first == '"') return false;
  // A tab would have stopped the search, so only blanks after it are left.
  std::size_t size = static_cast<std::size_t>(stop - first);
  while (size != 0 && first[size - 1] == ' ') --size;
  entry = {std::string_view(first, std::min(size, limit_)), size > limit_};
  next_ = stop + 1;
  if (*stop == '\r') {
    if (next_ != filled_ && *next_ == '\n') {
      ++next_;
    } else {
      afterReturn_ = true;
    }
  }
  return true;
}

bool ListReader::readListEntry(ListEntry& entry) {
  // A line feed right after a carriage return belongs to it.
  if (afterReturn_) {
    afterReturn_ = false;
    if (skipNuls() == '\n') ++next_;
  }
  // Most entries are handed out from the buffer; any other is collected,
  // from where it starts.
  if (wholeEntry(entry)) return true;
  const int first = skipBlanks();
  if (first < 0) return false;
  const bool quoted = first == '"';
  if (quoted) ++next_;
  collectEntry(quoted, entry);
  return true;
}

bool ListReader::holds(std::string_view name) {
  bool found = false;
  ListEntry entry;
  // The whole list is read, even after a match.
  while (readListEntry(entry)) {
    if (!entry.longer && sameIgnoringAsciiCase(entry.kept, name)) found = true;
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
