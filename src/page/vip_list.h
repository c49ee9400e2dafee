// The VIP stage: callers listed in VIP.CTL in the RemoteAccess directory get
// " VIP " keyed in front of their name.
#pragma once

#include <string>
#include <string_view>

#include "common/host.h"
#include "common/report.h"
#include "common/run_settings.h"

namespace ditdahs {

// An entry as the reader hands it out: no more of it than the reader was
// asked to keep, so that no entry, however long, fills memory.
struct ListEntry {
  std::string_view kept;  // the value's first bytes, at most the limit
  bool longer = false;    // the value has more bytes than that
};

// The entries of an open list file, read through the file's own buffer.
// The list is the file up to its end or its first Ctrl-Z, whichever comes
// first (nothing after a Ctrl-Z is read), with NUL bytes dropped wherever
// they stand. Entries are separated by commas and line ends (CR LF, CR or
// LF); an entry in double quotes may hold both.
class ListReader {
 public:
  // Keeps at most limit bytes of each entry.
  ListReader(InputFile& file, std::size_t limit);

  // The next entry, valid until the next call: an unquoted one trimmed of
  // blanks and tabs before and of blanks after, a quoted one as it stands.
  // False, and no entry, once the list is over or only blanks are left.
  bool readListEntry(ListEntry& entry);

 private:
  // What follows an entry and still belongs to it, taken on the next call
  // so that the entry can be handed out from the buffer itself: a line feed
  // after a carriage return; blanks and a separator after a closing quote.
  enum class Rest { nothing, lineFeed, afterQuote };

  // The next byte without taking it, the buffer refilled when it is used up;
  // -1 once the list is over.
  int peek();
  // What peek does when the buffer is used up or holds a Ctrl-Z next.
  int refill();
  void takeRest();
  // Skips blanks and NUL bytes before an entry; its first byte, or -1.
  int startEntry();
  // Adds a piece of an entry that the end of the buffer or a byte within it
  // cut (a NUL, a Ctrl-Z, a tab), the first piece first.
  void collect(std::string_view piece, bool quoted, bool first);

  InputFile& file_;
  const char* next_ = nullptr;    // the next byte in what the file read
  const char* filled_ = nullptr;  // the end of what it read
  bool over_ = false;             // the file has ended, or a Ctrl-Z was met
  Rest rest_ = Rest::nothing;
  std::size_t limit_;
  // An entry that came in pieces: no more than the limit of it is kept, and
  // of an unquoted one, leading blanks and tabs are never kept and trailing
  // blanks are counted out at the end.
  std::string scratch_;
  bool started_ = false;    // a byte of the value has come
  std::size_t length_ = 0;  // the bytes that came, from the first of the value
  std::size_t value_ = 0;   // of those, the value's: up to its last byte not a blank
};

void checkVipList(Host& host, Report& report, RunSettings& settings);

}  // namespace ditdahs
