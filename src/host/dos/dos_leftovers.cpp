#include "host/dos/dos_leftovers.h"

#include <memory>

#include "common/failure.h"
#include "host/dos/dos_disk.h"
#include "host/dos/dos_services.h"
#include "host/dos/leftover_age.h"

namespace ditdahs::dos {
namespace {

using attribute::kArchive;
using attribute::kHiddenAndSystem;
using attribute::kKept;
// What a search by name puts in its transfer area.
constexpr std::size_t kFoundAttributes = 0x15;
constexpr std::size_t kFoundSize = 0x1A;
constexpr std::size_t kFoundName = 0x1E;
constexpr std::size_t kFoundTime = 0x16;  // and the date after it
constexpr char kPattern[] = "~DD?????.*";
// The most leftovers one run settles; the rest wait for a later run. The
// sweep's room on the heap (about 3 KB, its reads 1 KB at a time) is given
// back before the page stage takes its own.
constexpr std::size_t kMostLeftovers = 32;
constexpr std::size_t kReadSize = 1024;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Whether a name, as a directory search gives it, is one of the program's
// own: its kind ('N' for ".NEW", 'O' for ".OLD"), or 0.
char ownKind(const char* name) {
  for (std::size_t i = 0; i < kKindAt; ++i) {
    const char c = name[i];
    const bool fits = i < kDigitsAt             ? c == kOwnLeaf[i]
                      : i < kDigitsAt + kDigits ? hexValue(c) >= 0
                                                : c == '.';
    if (!fits) return 0;
  }
  const bool newPage = name[9] == 'N' && name[10] == 'E' && name[11] == 'W';
  const bool oldPage = name[9] == 'O' && name[10] == 'L' && name[11] == 'D';
  return name[12] != '\0' ? 0 : newPage ? 'N' : oldPage ? 'O' : 0;
}

std::uint32_t wordAt(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
}

// A file of the program's own, as the search found it.
struct Leftover {
  char leaf[sizeof kOwnLeaf];
  std::uint8_t attributes;
  bool kept;  // its set may be a live run's
  std::uint16_t time;
  std::uint16_t date;
  std::uint32_t size;
  std::uint32_t digits;

  char kind() const { return leaf[kKindAt]; }
};

// What became of a copy.
enum class Copy : std::uint8_t {
  same,     // made, and it holds the bytes
  none,     // not made: another run's file came first
  differs,  // made, and deleted again: it held other bytes
};

// What a leftover was shown to be.
enum class Proof : std::uint8_t {
  own,       // a page of the program's own on its own clusters, or an empty entry
  ownFreed,  // a page of its own on clusters DOS has freed
  unproven,  // anything else: it stays
  inUse,     // another program has it open: it stays
  gone,      // not there any more: another run took it
};

class Sweep {
 public:
  // The clusters are those of drive's current folder when the page's name
  // has no folder of its own.
  Sweep(const std::string& page, std::size_t folder, std::uint8_t drive)
      : page_(page),
        folder_(folder),
        clusters_(drive, folder == 0 || (folder == 2 && page[1] == ':')) {}

  // The names first, all of them, and then each settled: a search goes by
  // the place in the folder that it reached, which a delete may change.
  // Whether the page is there decides what becomes of an old page aside: it
  // is asked before anything is settled, and an answer that is neither keeps
  // every file and fails the run.
  void run() {
    collect();
    keepLiveSets();
    for (std::size_t i = 0; i < count_; ++i) {
      if (found_[i].kept || found_[i].kind() != 'O') continue;
      std::uint16_t code = 0;
      pagePresence_ = presence(page_.c_str(), code);
      if (pagePresence_ == Presence::unknown) failDos("Cannot look at", page_, code);
      break;
    }
    for (std::size_t i = 0; i < count_; ++i) {
      if (!found_[i].kept) settle(found_[i]);
    }
  }

 private:
  void collect();
  void keepLiveSets();
  void settle(const Leftover& leftover);
  Proof prove(const Leftover& leftover, const char* path, ByteTally& tally);
  bool sharesItsStart();
  void putBack(const Leftover& leftover, const char* path, Proof proof, const ByteTally& tally);
  bool copyBack(const Leftover& leftover, const char* path, const ByteTally& tally);
  Copy copy(const char* from, const char* to, const ByteTally& tally);
  void remove(const char* path);
  static void leave(const char* path);

  const std::string& page_;
  std::size_t folder_;
  Leftover found_[kMostLeftovers];
  std::size_t count_ = 0;
  Presence pagePresence_ = Presence::unknown;  // asked before the first old page is settled
  DriveClusters clusters_;
  char buffer_[kReadSize];
  std::uint8_t transferArea_[64];
};

// Whether the search has come to its end, or failed: the run fails then.
bool searchEnded(const Registers& r, const char* pattern) {
  const std::uint16_t code = r.ax16();
  if (r.carry && code != error::kFileNotFound && code != error::kPathNotFound &&
      code != error::kNoMoreFiles) {
    failDos("Cannot search for", pattern, code);
  }
  return r.carry;
}

void Sweep::collect() {
  char pattern[kLongestName];
  inFolder(pattern, page_, folder_, kPattern);
  setTransferArea(transferArea_);
  Registers r = fileCall(service::kFindFirst, 0, kHiddenAndSystem, pattern);
  for (; !searchEnded(r, pattern) && count_ < kMostLeftovers; r = fileCall(service::kFindNext)) {
    const char* name = reinterpret_cast<const char*>(transferArea_ + kFoundName);
    if (ownKind(name) == 0) continue;
    Leftover& leftover = found_[count_++];
    leftover.digits = 0;
    for (std::size_t i = 0; i < sizeof leftover.leaf; ++i) {
      leftover.leaf[i] = name[i];
      if (i >= kDigitsAt && i < kDigitsAt + kDigits) {
        leftover.digits = leftover.digits << 4 | static_cast<std::uint32_t>(hexValue(name[i]));
      }
    }
    leftover.attributes = transferArea_[kFoundAttributes];
    leftover.kept = false;
    leftover.time = static_cast<std::uint16_t>(wordAt(transferArea_ + kFoundTime));
    leftover.date = static_cast<std::uint16_t>(wordAt(transferArea_ + kFoundTime + 2));
    leftover.size = wordAt(transferArea_ + kFoundSize) | wordAt(transferArea_ + kFoundSize + 2)
                                                             << 16;
  }
}

// Every name of a run whose new page is young enough to be a live run's.
void Sweep::keepLiveSets() {
  const std::uint32_t ticks = biosTicks();
  for (std::size_t i = 0; i < count_; ++i) {
    if (found_[i].kind() != 'N' || !youngByTicks(found_[i].digits, ticks)) continue;
    for (std::size_t j = 0; j < count_; ++j) {
      if (found_[j].digits == found_[i].digits) found_[j].kept = true;
    }
  }
}

void Sweep::settle(const Leftover& leftover) {
  char path[kLongestName];
  inFolder(path, page_, folder_, leftover.leaf);
  ByteTally tally;
  const Proof proof = prove(leftover, path, tally);
  if (proof == Proof::unproven) leave(path);
  if (proof != Proof::own && proof != Proof::ownFreed) return;
  if (leftover.kind() == 'O' && pagePresence_ == Presence::absent) {
    putBack(leftover, path, proof, tally);
  } else {
    remove(path);
  }
}

// Its clusters first, where DOS shows them, and then its bytes: a whole
// page of the program's own, of the size its entry gives.
Proof Sweep::prove(const Leftover& leftover, const char* path, ByteTally& tally) {
  const Clusters clusters =
      clusters_.of(leftover.leaf, leftover.size, leftover.date, leftover.time);
  if (clusters == Clusters::other) return Proof::unproven;
  if (clusters == Clusters::whole && sharesItsStart()) return Proof::unproven;
  if (leftover.size == 0) return Proof::own;  // no cluster, or none that DOS shows
  File file;
  const std::uint16_t code = file.tryOpenForReading(path, kDenyWrite);
  if (code == error::kFileNotFound) return Proof::gone;
  if (inUse(code)) return Proof::inUse;
  // One that cannot be opened or read, a sector of it bad, stays: the page
  // is still written.
  PageShape shape;
  auto read = [&] {
    readToEnd(file, buffer_, sizeof buffer_, tally, &shape);
    file.close();
  };
  std::string cause;
  if (code != 0 || !runTrapped(read, cause)) return Proof::unproven;
  if (tally.size() != leftover.size || !shape.whole()) return Proof::unproven;
  return clusters == Clusters::free ? Proof::ownFreed : Proof::own;
}

// Whether the page begins at the leftover's first cluster, as a cut in the
// middle of a copy back leaves them: the copy on the clusters it came from.
// Both look whole then, and a delete of either would free the other's.
bool Sweep::sharesItsStart() {
  std::uint32_t start = 0;
  return clusters_.startOf(page_.c_str() + folder_, start) && start == clusters_.lastStart();
}

// An old page aside goes back where there is no page: renamed, or, when
// DOS has freed its clusters, copied into a new file that has clusters of
// its own, which takes its attributes, and only then deleted.
void Sweep::putBack(const Leftover& leftover, const char* path, Proof proof,
                    const ByteTally& tally) {
  if (proof == Proof::ownFreed) {
    if (!copyBack(leftover, path, tally)) return;
    if ((leftover.attributes & kKept) != kArchive) {
      setAttributes(page_.c_str(), static_cast<std::uint8_t>(leftover.attributes & kKept));
    }
    remove(path);
    return;
  }
  const Registers r = renameFile(path, page_.c_str());
  if (!r.carry) {
    pagePresence_ = Presence::there;
  } else if (!inUse(r.ax16()) && r.ax16() != error::kFileNotFound) {
    failDos("Cannot put back the old page", path, r.ax16());
  }
}

// Whether the copy holds the bytes the proof read, on clusters of its own.
// The new file may take the very clusters it was still to read, as it does
// where DOS hands out the lowest free cluster first. When that changed
// their bytes, the copy is deleted again and the old page stays. When it
// did not, the old page's entry points into the copy's chain, which its
// delete would free: a second copy, made while the first holds those
// clusters, takes the page's name once the first is deleted, which frees
// them again.
bool Sweep::copyBack(const Leftover& leftover, const char* path, const ByteTally& tally) {
  Copy made = copy(path, page_.c_str(), tally);
  if (made == Copy::none) return false;
  if (made == Copy::same &&
      clusters_.of(leftover.leaf, leftover.size, leftover.date, leftover.time) != Clusters::free) {
    char second[kLongestName];
    inFolder(second, page_, folder_, leftover.leaf);
    for (std::size_t i = 0; i < 3; ++i) second[folder_ + kKindAt + i] = "NEW"[i];
    // Without the second copy the first stays the page, and the old page
    // beside it, whose delete would free the page's clusters.
    if (copy(page_.c_str(), second, tally) != Copy::same) {
      pagePresence_ = Presence::there;
      leave(path);
      return false;
    }
    deleteFile(page_.c_str());
    if (renameFile(second, page_.c_str()).carry) {
      deleteFile(second);
      made = Copy::none;
    }
  }
  pagePresence_ = made == Copy::same ? Presence::there : Presence::absent;
  if (made != Copy::same) leave(path);
  return made == Copy::same;
}

// from copied into a new file to, and read back. A copy that differs, or
// that fails on the way (a full disk, a bad sector), is deleted: this run
// made it. A failure then fails the run, before anything else can take the
// clusters that the old page's entry still names.
Copy Sweep::copy(const char* from, const char* to, const ByteTally& tally) {
  File source;
  if (source.tryOpenForReading(from, kDenyWrite) != 0) return Copy::none;  // another run's now
  File target;
  bool created = false;
  ByteTally copied;
  auto write = [&] {
    if (!target.createNew(to)) return;  // another run's came first
    created = true;
    for (std::size_t got; (got = source.read(buffer_, sizeof buffer_)) != 0;) {
      target.write(std::string_view(buffer_, got));
    }
    target.commit();
    target.rewind();
    readToEnd(target, buffer_, sizeof buffer_, copied);
    target.close();
  };
  std::string cause;
  const bool written = runTrapped(write, cause);
  source.abandon();
  if (created && (!written || copied != tally)) {
    target.abandon();
    deleteFile(to);
  }
  if (!written) failRun(cause);
  if (!created) return Copy::none;
  return copied == tally ? Copy::same : Copy::differs;
}

// Deleted, unless DOS refuses it for another program that has it open, or
// another run took it first.
void Sweep::remove(const char* path) {
  const Registers r = deleteFile(path);
  if (r.carry && !inUse(r.ax16()) && r.ax16() != error::kFileNotFound) {
    failDos("Cannot delete", path, r.ax16());
  }
}

void Sweep::leave(const char* path) {
  writeToHandle(2, "ditdahs: ");
  writeToHandle(2, path);
  writeToHandle(2,
                " stays: it is not a page this program left on clusters of its own;"
                " let CHKDSK /F look at the disk\r\n");
}

}  // namespace

void inFolder(char (&name)[kLongestName], const std::string& page, std::size_t folder,
              const char* leaf) {
  for (std::size_t i = 0; i < folder; ++i) name[i] = page[i];
  for (std::size_t i = 0; i < sizeof kOwnLeaf; ++i) {
    name[folder + i] = leaf[i];
    if (leaf[i] == '\0') break;
  }
}

std::uint32_t biosTicks() {
  return peekByte(0x40, 0x6C) | static_cast<std::uint32_t>(peekByte(0x40, 0x6D)) << 8 |
         static_cast<std::uint32_t>(peekByte(0x40, 0x6E)) << 16;
}

void readToEnd(File& file, char* buffer, std::size_t size, ByteTally& tally, PageShape* shape) {
  for (std::size_t got; (got = file.read(buffer, size)) != 0;) {
    const std::string_view bytes(buffer, got);
    tally.add(bytes);
    if (shape != nullptr) shape->feed(bytes);
  }
}

// A search first, for a file of the program's own at all; only then the
// sweep's room, on the heap for as long as it runs, and its search of them
// all.
void clearLeftovers(const std::string& page, std::size_t folder, std::uint8_t drive) {
  char pattern[kLongestName];
  inFolder(pattern, page, folder, kPattern);
  std::uint8_t transferArea[64];
  setTransferArea(transferArea);
  for (Registers r = fileCall(service::kFindFirst, 0, kHiddenAndSystem, pattern);
       !searchEnded(r, pattern); r = fileCall(service::kFindNext)) {
    if (ownKind(reinterpret_cast<const char*>(transferArea + kFoundName)) != 0) {
      std::make_unique<Sweep>(page, folder, drive)->run();
      return;
    }
  }
}

}  // namespace ditdahs::dos
