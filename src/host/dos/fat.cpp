#include "host/dos/fat.h"

namespace ditdahs::dos {
namespace {

std::uint32_t word(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
}

std::uint32_t doubleWord(const unsigned char* at) { return word(at) | word(at + 2) << 16; }

// The FAT's entries, read two sectors at a time into a window.
class FatEntries {
 public:
  FatEntries(const FatLayout& layout, SectorSource& disk, FatWindow& window)
      : layout_(layout), disk_(disk), window_(window) {}

  // The entry of cluster (at most clusters + 1, which the FAT has room for);
  // false when it cannot be read.
  bool entry(std::uint32_t cluster, std::uint32_t& value) {
    const std::uint32_t at = layout_.bits == 12 ? cluster + cluster / 2 : cluster * 2;
    const std::uint32_t sector = at / kSectorBytes;
    if (sector != first_) {
      if (!disk_.read(layout_.firstFatSector + sector, 2, window_)) return false;
      first_ = sector;
    }
    const std::uint32_t pair = word(window_ + at % kSectorBytes);
    value = layout_.bits == 16 ? pair : (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
    return true;
  }

 private:
  const FatLayout& layout_;
  SectorSource& disk_;
  FatWindow& window_;
  std::uint32_t first_ = 0xFFFFFFFF;  // the FAT sector the window starts at
};

}  // namespace

bool readLayout(const unsigned char* boot, FatLayout& layout) {
  if (boot[510] != 0x55 || boot[511] != 0xAA || word(boot + 11) != kSectorBytes) return false;
  const std::uint32_t perCluster = boot[13];
  const std::uint32_t reserved = word(boot + 14);
  const std::uint32_t fats = boot[16];
  const std::uint32_t rootEntries = word(boot + 17);
  const std::uint32_t total = word(boot + 19) != 0 ? word(boot + 19) : doubleWord(boot + 32);
  const std::uint32_t perFat = word(boot + 22);  // 0 on FAT32
  if (perCluster == 0 || (perCluster & (perCluster - 1)) != 0 || reserved == 0 || fats == 0 ||
      perFat == 0) {
    return false;
  }
  const std::uint32_t firstData = reserved + fats * perFat + (rootEntries * 32 + 511) / 512;
  if (total <= firstData) return false;
  const std::uint32_t clusters = (total - firstData) / perCluster;
  const std::uint32_t bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 0;
  if (bits == 0 || perFat * kSectorBytes * 8 / bits < clusters + 2) return false;
  layout.sectorsPerCluster = perCluster;
  layout.firstFatSector = reserved;
  layout.sectorsPerFat = perFat;
  layout.firstDataSector = firstData;
  layout.clusters = clusters;
  layout.bits = bits;
  return true;
}

bool describes(const FatLayout& layout, std::uint32_t sectorsPerCluster,
               std::uint32_t bytesPerSector, std::uint32_t clusters) {
  return layout.sectorsPerCluster == sectorsPerCluster && bytesPerSector == kSectorBytes &&
         layout.clusters == clusters;
}

Chain chainOf(const FatLayout& layout, SectorSource& disk, std::uint32_t start, std::uint32_t size,
              FatWindow& window) {
  const std::uint32_t last = layout.clusters + 1;
  const std::uint32_t end = layout.bits == 12 ? 0xFF8 : 0xFFF8;
  const std::uint32_t length = (size + layout.clusterBytes() - 1) / layout.clusterBytes();
  if (start < 2 || start > last || length == 0) return Chain::other;
  FatEntries fat(layout, disk, window);
  std::uint32_t cluster = start;
  for (std::uint32_t i = 1;; ++i) {
    std::uint32_t next = 0;
    if (!fat.entry(cluster, next)) return Chain::other;
    if (next == 0) return i == 1 ? Chain::free : Chain::other;
    if (next >= end) return i == length ? Chain::whole : Chain::other;
    if (next < 2 || next > last || i == length) return Chain::other;
    cluster = next;
  }
}

}  // namespace ditdahs::dos
