// The arithmetic of a FAT12 or FAT16 volume, for the sweep's proof that a
// leftover's clusters are its own: the layout its boot sector gives, and the
// chain of clusters a directory entry starts. It knows nothing of DOS: the
// sectors come from a SectorSource, which is INT 25h on DOS and an image
// file in the tests of other builds.
#pragma once

#include <cstdint>

namespace ditdahs::dos {

inline constexpr std::uint32_t kSectorBytes = 512;

// Where a volume keeps what, in sectors from its boot sector.
struct FatLayout {
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t firstFatSector = 0;  // the first copy of the FAT
  std::uint32_t sectorsPerFat = 0;
  std::uint32_t firstDataSector = 0;  // that of cluster 2
  std::uint32_t clusters = 0;         // numbered 2 to clusters + 1
  std::uint32_t bits = 0;             // of a FAT entry: 12 or 16

  std::uint32_t clusterBytes() const { return sectorsPerCluster * kSectorBytes; }
};

// The layout a boot sector (kSectorBytes bytes) gives: false, and layout
// untouched, unless it holds the boot signature and the BPB of a FAT12 or
// FAT16 volume of 512-byte sectors whose FAT has room for every cluster.
bool readLayout(const unsigned char* bootSector, FatLayout& layout);

// Whether layout is the volume DOS describes (INT 21h AH=36h): its cluster
// size and its count of clusters.
bool describes(const FatLayout& layout, std::uint32_t sectorsPerCluster,
               std::uint32_t bytesPerSector, std::uint32_t clusters);

// Where sectors come from.
class SectorSource {
 public:
  // count sectors from sector on, into (count * kSectorBytes bytes); false
  // when they cannot be read.
  virtual bool read(std::uint32_t sector, std::uint32_t count, unsigned char* into) = 0;

 protected:
  ~SectorSource() = default;
};

// What the FAT holds for a directory entry's chain.
enum class Chain : std::uint8_t {
  whole,  // every cluster allocated, linked, as many as its size takes, the last the end
  free,   // its first cluster free: a delete of the entry frees nothing
  other,  // anything else: shorter, longer, a free or bad cluster within, out of
          // range, or a FAT that could not be read
};

// Room for two sectors of the FAT, so that a FAT12 entry across a sector's
// end is whole.
using FatWindow = unsigned char[2 * kSectorBytes];

// The chain from start of an entry of size bytes (size above 0), the FAT
// read into window.
Chain chainOf(const FatLayout& layout, SectorSource& disk, std::uint32_t start, std::uint32_t size,
              FatWindow& window);

}  // namespace ditdahs::dos
