// The list reader and the VIP stage over an arbitrary VIP.CTL: the reader,
// refilled in chunks of one byte to the whole file, hands out entry for
// entry what a plain reading of the rules has.
#include <algorithm>
#include <cstdint>

#include "check.h"
#include "common/text.h"
#include "host/memory/memory_host.h"
#include "page/vip_list.h"
#include "support/reference_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ditdahs;
  const std::string list = fuzz::bytes(data, size);
  const std::vector<std::string> entries = testing::referenceEntries(list);
  MemoryHost host;
  host.files["/RA/VIP.CTL"].bytes = list;

  // Small chunks cut entries anywhere; large ones let the reader search
  // whole words; the whole file at once ends it in a word.
  const std::size_t chunks[] = {1 + size % 13, 1 + size * 7919 % 65536, SIZE_MAX};
  const std::size_t limits[] = {SIZE_MAX, size % 7};
  for (const std::size_t chunk : chunks) {
    for (const std::size_t limit : limits) {
      host.readChunk = chunk;
      const auto file = host.openForReading(HostPath("/RA/VIP.CTL"));
      ListReader reader(*file, limit);
      ListEntry entry;
      std::size_t i = 0;
      while (reader.readListEntry(entry)) {
        FUZZ_CHECK(i < entries.size());
        FUZZ_CHECK(entry.kept == std::string_view(entries[i]).substr(0, limit));
        FUZZ_CHECK(entry.longer == (entries[i].size() > limit));
        ++i;
      }
      FUZZ_CHECK(i == entries.size());
    }
  }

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
