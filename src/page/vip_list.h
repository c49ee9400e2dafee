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
  // Skip NUL bytes (skipBlanks blanks too); the next byte, or -1.
  int skipNuls();
  int skipBlanks();
  // The unquoted entry from next_ when it lies whole in the buffer with the
  // separator that ends it, as most do: handed out from there, its
  // separator taken, and true. False, and nothing taken, for any other.
  bool wholeEntry(ListEntry& entry);
  // The entry from next_, collected in scratch_ piece by piece, and its end
  // taken: for a quoted one, blanks and a separator after the closing quote.
  void collectEntry(bool quoted, ListEntry& entry);

  InputFile& file_;
  const char* next_ = nullptr;    // the next byte in what the file read
  const char* filled_ = nullptr;  // the end of what it read
  bool over_ = false;             // the file has ended, or a Ctrl-Z was met
  bool afterReturn_ = false;      // the last entry ended in a carriage return
  std::size_t limit_;
  std::string scratch_;  // the kept bytes of the entry being read
};

void checkVipList(Files& files, Report& report, RunSettings& settings);

}  // namespace ditdahs
