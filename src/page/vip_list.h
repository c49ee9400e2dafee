// The VIP stage: callers listed in VIP.CTL in the RemoteAccess directory get
// " VIP " keyed in front of their name.
#pragma once

#include <array>
#include <string>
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

  // The next entry, unquoted ones trimmed of blanks and tabs before and of
  // blanks after; NUL bytes dropped. False when only blanks were left.
  bool readListEntry(std::string& entry);

 private:
  int peek();
  void skip() { ++position_; }
  // Appends bytes up to the first one marked in stops and returns that byte,
  // consumed, or -1 at the end of the list.
  int collectUntil(std::string& entry, const std::array<bool, 256>& stops);
  void skipBlanks();
  // A comma, or a line end, after an entry.
  void skipSeparator();

  InputFile& file_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

void checkVipList(Host& host, Report& report, RunSettings& settings);

}  // namespace ditdahs
