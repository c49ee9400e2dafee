// The list reader and the VIP stage over an arbitrary VIP.CTL.
#include <algorithm>
#include <cstdint>

#include "check.h"
#include "common/text.h"
#include "host/memory/memory_host.h"
#include "page/vip_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ditdahs;
  const std::string list = fuzz::bytes(data, size);
  const std::string stream = list.substr(0, list.find('\x1A'));  // all that is ever read
  MemoryHost host;
  host.readChunk = 1 + size % 13;
  host.files["/RA/VIP.CTL"].bytes = list;

  std::vector<std::string> entries;
  {
    const auto file = host.openForReading(HostPath("/RA/VIP.CTL"));
    ListReader reader(*file, SIZE_MAX);
    ListEntry entry;
    while (!reader.atEnd() && reader.readListEntry(entry)) {
      FUZZ_CHECK(!entry.longer);
      FUZZ_CHECK(entry.kept.find('\0') == std::string::npos);
      FUZZ_CHECK(entry.kept.find('\x1A') == std::string::npos);
      entries.emplace_back(entry.kept);
      FUZZ_CHECK(entries.size() <= stream.size());
    }
  }
  // With a limit, each entry is cut to it and says whether it was.
  {
    const std::size_t limit = size % 7;
    const auto file = host.openForReading(HostPath("/RA/VIP.CTL"));
    ListReader reader(*file, limit);
    ListEntry entry;
    std::size_t i = 0;
    while (!reader.atEnd() && reader.readListEntry(entry)) {
      FUZZ_CHECK(i < entries.size());
      FUZZ_CHECK(entry.kept == std::string_view(entries[i]).substr(0, limit));
      FUZZ_CHECK(entry.longer == (entries[i].size() > limit));
      ++i;
    }
    FUZZ_CHECK(i == entries.size());
  }
  std::size_t bytes = 0;
  for (const auto& entry : entries) bytes += entry.size();
  FUZZ_CHECK(bytes <= stream.size());
  const auto separators = std::count_if(stream.begin(), stream.end(), [](char c) {
    return c == ',' || c == '\r' || c == '\n' || c == '"';
  });
  FUZZ_CHECK(entries.size() <= static_cast<std::size_t>(separators) + 1);

  // Every caller named by an entry without trailing blanks is a VIP; the stage
  // reads the same entries.
  RunSettings settings;
  settings.raDirectory = DosName::written("/ra/");
  const auto named = std::find_if(entries.begin(), entries.end(), [](const std::string& e) {
    return e.empty() || e.back() != ' ';
  });
  settings.userName = named == entries.end() ? std::string("\x01NOBODY") : upperAscii(*named);
  const std::string name = settings.userName;
  Report report(host);
  checkVipList(host, report, settings);
  FUZZ_CHECK(settings.vipFound == (named != entries.end()));
  FUZZ_CHECK(settings.userName == (settings.vipFound ? " VIP " + name : name));
  return 0;
}
