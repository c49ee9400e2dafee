// The list reader and the VIP stage over an arbitrary VIP.CTL: the reader,
// refilled in chunks of one byte to the whole file, hands out entry for
// entry what a plain reading of the rules has, and the stage finds the
// callers those entries name.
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
      const auto file = host.openForReading(*host.placeOfPath("/RA/VIP.CTL"));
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

  // A caller is a VIP when an entry is the name, a to z matched as A to Z;
  // the stage reads the same entries, in reads of every size above. Tried
  // with the first entry, and with it less its last byte, which that entry
  // must not match however it was read.
  std::vector<std::string> names = {"\x01NOBODY"};
  if (!entries.empty()) {
    names.push_back(upperAscii(entries.front()));
    if (!entries.front().empty()) names.push_back(names.back().substr(0, names.back().size() - 1));
  }
  for (const std::string& name : names) {
    const bool listed = std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
      return sameIgnoringAsciiCase(e, name);
    });
    for (const std::size_t chunk : chunks) {
      host.readChunk = chunk;
      RunSettings settings;
      settings.raDirectory = DosName::written("/ra/");
      settings.userName = name;
      Report report(host);
      checkVipList(host, report, settings);
      FUZZ_CHECK(settings.vipFound == listed);
      FUZZ_CHECK(settings.userName == (listed ? " VIP " + name : name));
    }
  }
  return 0;
}
