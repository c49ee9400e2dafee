#include "host/dos/dos_disk.h"

#include "host/dos/dos_file.h"
#include "host/dos/dos_services.h"
#include "host/dos/file_service.h"

namespace ditdahs::dos {
namespace {

// An extended FCB (INT 21h AH=11h) and what the search puts in the
// transfer area for it: the FCB's first bytes and drive, then the directory
// entry itself, as the kernel has it.
using attribute::kHiddenAndSystem;
constexpr std::size_t kFcbSize = 44;
constexpr std::size_t kFcbDrive = 7;
constexpr std::size_t kFcbName = 8;
constexpr std::size_t kEntryTime = kFcbName + 22;
constexpr std::size_t kEntryDate = kFcbName + 24;
constexpr std::size_t kEntryCluster = kFcbName + 26;
constexpr std::size_t kEntrySize = kFcbName + 28;

std::uint32_t wordAt(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
}

// INT 25h's packet, for a volume of more than 65,535 sectors.
struct [[gnu::packed]] ReadPacket {
  std::uint32_t sector;
  std::uint16_t count;
  std::uint16_t offset;
  std::uint16_t segment;
};

}  // namespace

// DOS keeps FAT and directory sectors in buffers that INT 25h does not see:
// what the calls through DOS changed is written out first, so that the
// sectors read are the ones a delete through DOS goes by.
bool DriveClusters::Sectors::read(std::uint32_t sector, std::uint32_t count, unsigned char* into) {
  fileCall(service::kDiskReset);
  ReadPacket packet = {sector, static_cast<std::uint16_t>(count),
                       static_cast<std::uint16_t>(offsetOf(into)), ownSegment()};
  for (int form = packets ? 1 : 0; form < 2; ++form) {
    Registers r;
    r.ax = drive;
    r.bx = form == 0 ? offsetOf(into) : offsetOf(&packet);
    r.cx = form == 0 ? count : 0xFFFF;
    r.dx = sector;
    sectorService(r);
    if (!r.carry) return true;
    packets = true;
  }
  return false;
}

DriveClusters::DriveClusters(std::uint8_t drive, bool inCurrentFolder)
    : drive_(drive), inCurrentFolder_(inCurrentFolder) {}

// Whether INT 25h reads this drive's own sectors: its boot sector, read
// into zeros, must be the FAT12 or FAT16 volume that DOS describes. A read
// that DOS refuses (a network drive), or that answers and reads nothing (an
// emulator's), shows nothing.
bool DriveClusters::readable() {
  if (state_ == State::unknown) {
    state_ = State::unseen;
    if (drive_ == 0) drive_ = static_cast<std::uint8_t>(currentDrive() + 1);
    sectors_.drive = static_cast<std::uint8_t>(drive_ - 1);
    Registers space;
    space.ax = service::kFreeSpace;
    space.dx = drive_;
    fileService(space);
    if (space.ax16() != 0xFFFF && sectors_.read(0, 1, window_) && readLayout(window_, layout_) &&
        describes(layout_, space.ax16(), space.cx & 0xFFFF, space.dx & 0xFFFF)) {
      state_ = State::readable;
    }
  }
  return state_ == State::readable;
}

// The first cluster of leaf's directory entry, through an FCB search of the
// folder: false unless the answer is the entry itself, with the size, date
// and time the search by name gave, when stamp gives them (an emulator may
// answer with an FCB's fields instead, which seldom agree with all three).
bool DriveClusters::startCluster(const char* leaf, const Stamp* stamp, std::uint32_t& start) {
  unsigned char fcb[kFcbSize] = {0xFF, 0, 0, 0, 0, 0, kHiddenAndSystem};
  fcb[kFcbDrive] = drive_;
  // "PAGE.RA" as "PAGE    RA ": the name and the extension, each filled out
  // with blanks.
  for (std::size_t i = 0; i < 11; ++i) fcb[kFcbName + i] = ' ';
  for (std::size_t at = 0, i = 0; leaf[at] != '\0'; ++at) {
    if (leaf[at] == '.') {
      i = 8;
    } else if (i < 11) {
      fcb[kFcbName + i++] = static_cast<unsigned char>(leaf[at]);
    }
  }
  unsigned char found[kFcbSize] = {};
  setTransferArea(found);
  if (fileCall(service::kFcbFindFirst, 0, 0, fcb).al() != 0) return false;
  start = wordAt(found + kEntryCluster);
  return stamp == nullptr ||
         (wordAt(found + kEntrySize) == (stamp->size & 0xFFFF) &&
          wordAt(found + kEntrySize + 2) == stamp->size >> 16 &&
          wordAt(found + kEntryDate) == stamp->date && wordAt(found + kEntryTime) == stamp->time);
}

bool DriveClusters::startOf(const char* page, std::uint32_t& start) {
  return entriesShown_ && startCluster(page, nullptr, start);
}

Clusters DriveClusters::of(const char* leaf, std::uint32_t size, std::uint16_t date,
                           std::uint16_t time) {
  std::uint32_t start = 0;
  const Stamp stamp{size, date, time};
  if (!inCurrentFolder_ || !readable()) return Clusters::unseen;
  // Once DOS has answered with an entry itself, an answer that is not this
  // one's is an entry that changed, not one that DOS does not show.
  if (!startCluster(leaf, &stamp, start)) return entriesShown_ ? Clusters::other : Clusters::unseen;
  entriesShown_ = true;
  start_ = start;
  if (size == 0) return start == 0 ? Clusters::none : Clusters::other;
  const Chain chain = chainOf(layout_, sectors_, start, size, window_);
  return chain == Chain::whole  ? Clusters::whole
         : chain == Chain::free ? Clusters::free
                                : Clusters::other;
}

}  // namespace ditdahs::dos
