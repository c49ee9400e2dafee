// The VIP stage: callers listed in VIP.CTL in the RemoteAccess directory get
// " VIP " keyed in front of their name.
#pragma once

#include <string>
#include <string_view>

#include "common/host.h"
#include "common/report.h"
#include "common/run_settings.h"

namespace ditdahs {

// The entries of an open list file, read through a buffer. Entries are
// separated by commas and line ends (CR LF, CR or LF); an entry in double
// quotes may hold both. The list ends at the end of the file or at its first
// Ctrl-Z, and nothing after that is read.
// An entry as the reader hands it out: no more of it than the reader was
// asked to keep, so that no entry, however long, fills memory.
struct ListEntry {
  std::string_view kept;  // the value's first bytes, at most the limit
  bool longer = false;    // the value has more bytes than that
};

class ListReader {
 public:
  // Keeps at most limit bytes of each entry.
  ListReader(InputFile& file, std::size_t limit);

  // No byte left, or the next one is Ctrl-Z.
  bool atEnd();

  // The next entry, valid until the next call: unquoted ones trimmed of
  // blanks and tabs before and of blanks after, quoted ones as they stand; NUL
  // bytes dropped. False when only blanks were left.
  bool readListEntry(ListEntry& entry);

 private:
  // What follows an entry and belongs to it, consumed on the next call so
  // that an entry can be handed out from the buffer itself.
  enum class Rest { nothing, lineFeed, afterQuote };

  // The cases that atEnd and readListEntry do not settle at once.
  [[gnu::noinline]] bool atOtherEnd();
  [[gnu::noinline]] bool readOtherEntry(ListEntry& entry);
  int peek();
  void skip() { ++next_; }
  void skipRest();
  struct Collector;
  // Hands the bytes up to the next stop to entry and returns that byte,
  // consumed, or -1 at the end of the list.
  int collect(Collector& entry, bool quoted);
  // An entry that lies whole in the buffer, trimmed unless quoted.
  void handOut(std::string_view value, bool quoted, ListEntry& entry) const;

  InputFile& file_;
  const char* next_ = nullptr;    // the next byte of the list in what the file read
  const char* filled_ = nullptr;  // the end of what it read
  bool ended_ = false;
  Rest rest_ = Rest::nothing;
  std::size_t limit_;
  std::string scratch_;  // an entry that crosses a refill or holds NUL bytes
};

void checkVipList(Host& host, Report& report, RunSettings& settings);

}  // namespace ditdahs
