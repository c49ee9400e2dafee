#include "page/vip_list.h"

#include "settings/text.h"

namespace ditdahs {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kEndOfFile = '\x1A';

constexpr std::array<bool, 256> stopsAt(std::string_view bytes) {
  std::array<bool, 256> stops{};
  for (const char c : bytes) stops[static_cast<unsigned char>(c)] = true;
  return stops;
}

// NUL is a stop so that it can be dropped; Ctrl-Z so that the list ends there.
constexpr auto kUnquotedStops = stopsAt(std::string_view(",\r\n\0\x1A", 5));
constexpr auto kQuotedStops = stopsAt(std::string_view("\"\0\x1A", 3));

std::string prefixed(std::string_view text) {
  return std::string(kReportPrefix) + std::string(text);
}

}  // namespace

ListReader::ListReader(InputFile& file) : file_(file), buffer_(kBufferSize) {}

int ListReader::peek() {
  if (ended_) return -1;
  if (position_ == filled_) {
    filled_ = file_.read(buffer_.data(), buffer_.size());
    position_ = 0;
    if (filled_ == 0) {
      ended_ = true;
      return -1;
    }
  }
  const char c = buffer_[position_];
  if (c == kEndOfFile) {
    ended_ = true;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

bool ListReader::atEnd() { return peek() < 0; }

int ListReader::collectUntil(std::string& entry, const std::array<bool, 256>& stops) {
  for (;;) {
    if (peek() < 0) return -1;
    const char* start = buffer_.data() + position_;
    const char* end = buffer_.data() + filled_;
    const char* stop = start;
    while (stop != end && !stops[static_cast<unsigned char>(*stop)]) ++stop;
    entry.append(start, stop);
    position_ = static_cast<std::size_t>(stop - buffer_.data());
    if (stop == end) continue;
    const int c = peek();  // the stop byte; Ctrl-Z ends the list here
    if (c < 0) return -1;
    skip();
    if (c != '\0') return c;
  }
}

void ListReader::skipBlanks() {
  while (peek() == ' ') skip();
}

void ListReader::skipSeparator() {
  const int c = peek();
  if (c == ',' || c == '\n') {
    skip();
  } else if (c == '\r') {
    skip();
    if (peek() == '\n') skip();
  }
}

bool ListReader::readListEntry(std::string& entry) {
  entry.clear();
  skipBlanks();
  if (peek() < 0) return false;
  if (peek() == '"') {
    skip();
    if (collectUntil(entry, kQuotedStops) == '"') {
      skipBlanks();
      skipSeparator();
    }
    return true;
  }
  if (collectUntil(entry, kUnquotedStops) == '\r' && peek() == '\n') skip();
  entry.erase(0, entry.find_first_not_of(" \t\n"));
  trimTrailingSpaces(entry);
  return true;
}

void checkVipList(Host& host, Report& report, RunSettings& settings) {
  report.reportText(prefixed("Checking VIP.CTL for ") + settings.userName + ": ");
  settings.vipFound = false;
  std::string path;
  if (host.findOrdinaryFile(settings.raDirectory + "VIP.CTL", path) == SearchResult::found) {
    const auto file = host.openForReading(path);
    ListReader list(*file);
    std::string entry;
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
