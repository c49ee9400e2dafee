// A drive's clusters as DOS's own absolute disk read (INT 25h) shows them,
// for the sweep's proof that a leftover's clusters hold its own bytes.
#pragma once

#include <cstdint>

#include "host/dos/fat.h"

namespace ditdahs::dos {

// What a leftover's directory entry and the FAT say of its clusters.
enum class Clusters : std::uint8_t {
  unseen,  // DOS shows no FAT here: a network drive, or a disk read that read nothing
  none,    // an empty entry with no cluster: a delete frees nothing
  whole,   // its chain, allocated and exactly as long as its size takes
  free,    // its first cluster free: a delete frees nothing
  other,   // anything else
};

class DriveClusters {
 public:
  // The entries asked of are those of drive's current folder (1 for A:, 0
  // for the current drive) when inCurrentFolder, else of another folder,
  // which an FCB search cannot reach.
  DriveClusters(std::uint8_t drive, bool inCurrentFolder);

  // The clusters of leaf (a name of the program's own in the folder), which
  // a directory search found of size bytes, stamped date and time.
  Clusters of(const char* leaf, std::uint32_t size, std::uint16_t date, std::uint16_t time);

  // The first cluster of the page's own entry (an 8.3 name in the folder),
  // once of() has shown that DOS answers an FCB search here with the entry
  // itself; false where DOS shows none.
  bool startOf(const char* page, std::uint32_t& start);
  // The first cluster of the entry of() last found whole or free.
  std::uint32_t lastStart() const { return start_; }

 private:
  // The drive's sectors through INT 25h, in the form the volume takes: the
  // short form first, the packet after it fails once.
  class Sectors final : public SectorSource {
   public:
    bool read(std::uint32_t sector, std::uint32_t count, unsigned char* into) override;
    std::uint8_t drive = 0;  // 0 for A:
    bool packets = false;
  };

  bool readable();
  // The size, date and time a directory search gave a name.
  struct Stamp {
    std::uint32_t size;
    std::uint16_t date;
    std::uint16_t time;
  };
  bool startCluster(const char* leaf, const Stamp* stamp, std::uint32_t& start);

  std::uint8_t drive_;  // 1 for A:, 0 for the current drive until it is asked
  bool inCurrentFolder_;
  enum class State : std::uint8_t { unknown, readable, unseen } state_ = State::unknown;
  bool entriesShown_ = false;  // an FCB search here answers with the entry itself
  std::uint32_t start_ = 0;
  FatLayout layout_;
  Sectors sectors_;
  FatWindow window_;  // the boot sector, then the FAT
};

}  // namespace ditdahs::dos
