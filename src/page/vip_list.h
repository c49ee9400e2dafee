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

  // Whether name is one of the entries, a to z matched as A to Z; the list
  // is read to its end. No entry longer than the limit matches.
  bool holds(std::string_view name);

 private:
  // The next byte without taking it, the buffer refilled when it is used up;
  // -1 once the list is over.
  int peek();
  // What peek does when the buffer is used up or holds a Ctrl-Z next.
  int refill();
  // Skips blanks and NUL bytes before an entry; its first byte, or -1.
  int startEntry();
  // Takes what follows the byte end that ended an entry, a closing quote or
  // a carriage return, and still belongs to it: blanks and a separator
  // after the quote, a line feed after the carriage return.
  void takeEnd(int end);
  // The next entry, handed to take (its value and whether it is longer
  // than the limit); false once the list is over. An unquoted entry that
  // lies whole in the buffer with its line end (most do) is handed out from
  // there; any other is collected.
  template <typename Take>
  bool nextEntry(Take take);
  // The unquoted entry from next_ that the byte at stop ends, handed to
  // take from the buffer; false, and nothing taken, when the search stopped
  // elsewhere or its line end is not all in the buffer.
  template <typename Take>
  bool wholeEntry(Take& take, const char* stop);
  // The entry from next_ that the end of the buffer or the byte at stop
  // ends or cuts, collected in scratch_ piece by piece.
  ListEntry collectEntry(bool quoted, const char* stop);

  InputFile& file_;
  const char* next_ = nullptr;    // the next byte in what the file read
  const char* filled_ = nullptr;  // the end of what it read
  bool over_ = false;             // the file has ended, or a Ctrl-Z was met
  std::size_t limit_;
  std::string scratch_;  // an entry that came in pieces
};

void checkVipList(Files& files, Report& report, RunSettings& settings);

}  // namespace ditdahs
