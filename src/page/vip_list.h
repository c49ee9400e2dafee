// The VIP stage: callers listed in VIP.CTL in the RemoteAccess directory get
// " VIP " keyed in front of their name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "run/report.h"
#include "run/run_settings.h"

namespace ditdahs {

// The entries of an open list file, read through a buffer. Entries are
// separated by commas and line ends (CR LF, CR or LF); an entry in double
// quotes may hold both. The list ends at the end of the file or at its first
// Ctrl-Z, and nothing after that is read.
class ListReader {
 public:
  explicit ListReader(InputFile& file);

  // No byte left, or the next one is Ctrl-Z.
  bool atEnd();

  // The next entry, valid until the next call: unquoted ones trimmed of
  // blanks and tabs before and of blanks after, quoted ones as they stand; NUL
  // bytes dropped. False when only blanks were left.
  bool readListEntry(std::string_view& entry);

 private:
  // What follows an entry and belongs to it, consumed on the next call so
  // that an entry can be handed out from the buffer itself.
  enum class Rest { nothing, lineFeed, afterQuote };

  // The cases that atEnd and readListEntry do not settle at once.
  [[gnu::noinline]] bool atOtherEnd();
  [[gnu::noinline]] bool readOtherEntry(std::string_view& entry);
  int peek();
  void skip() { ++next_; }
  void skipRest();
  // Appends bytes up to the next stop and returns that byte, consumed, or -1
  // at the end of the list.
  int collect(std::string& entry, bool quoted);

  InputFile& file_;
  std::vector<char> buffer_;
  const char* next_ = nullptr;    // the next byte of the list in buffer_
  const char* filled_ = nullptr;  // the end of what buffer_ holds
  bool ended_ = false;
  Rest rest_ = Rest::nothing;
  std::string scratch_;  // an entry that crosses a refill or holds NUL bytes
};

void checkVipList(Host& host, Report& report, RunSettings& settings);

}  // namespace ditdahs
