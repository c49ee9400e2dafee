// The program's own files beside the page, and the sweep of those that
// earlier runs left there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/dos/dos_file.h"
#include "host/dos/page_shape.h"

namespace ditdahs::dos {

// The names of the program's own files beside the page: "~DD", five
// hexadecimal digits, and ".NEW" for a new page being written or ".OLD" for
// the old page moved aside. The digits of a run's two names are the same:
// the low 20 bits of the BIOS's tick count when the run made its new page,
// or a few ticks after it.
inline constexpr char kOwnLeaf[] = "~DD00000.NEW";  // the shape of each, 8.3
inline constexpr std::size_t kDigitsAt = 3;
inline constexpr std::size_t kDigits = 5;
inline constexpr std::size_t kKindAt = 9;  // 'N' for ".NEW", 'O' for ".OLD"
// Room for a name of the folder and one of the program's own; a longer one
// DOS does not take.
inline constexpr std::size_t kLongestName = 144;
// How much of the new page comes back in one read: each call costs a slow
// machine more than its bytes do.
inline constexpr std::size_t kBuffer = 2048;

// leaf, a name of the program's own, in the folder of page, whose first
// folder bytes name the folder (with its backslash or colon).
void inFolder(char (&name)[kLongestName], const std::string& page, std::size_t folder,
              const char* leaf);

// The BIOS's tick count since midnight (0040:006Ch).
std::uint32_t biosTicks();

// The rest of file, read into buffer (size bytes) a read at a time:
// tallied, and fed to shape when there is one.
void readToEnd(File& file, char* buffer, std::size_t size, ByteTally& tally,
               PageShape* shape = nullptr);

// What runs that ended before their end left beside page, settled before
// the new page is made: a new page is deleted, and an old page aside put
// back where there is no page, or deleted where there is one; but only once
// the file is shown to be the program's own and no live run's. A set of one
// run's names is a live run's while its new page's digits are younger than
// kLeftoverSeconds (leftover_age.h); a file whose bytes are not a whole page
// of this program's, of the size its entry gives, or whose clusters on a FAT
// disk are not its own chain, stays, and standard error says to let CHKDSK
// /F look at the disk. An answer that is neither a clear "there" nor a clear
// "not there" for page, with an old page aside to settle, fails the run and
// changes nothing. drive: 1 for A:, 0 the current one.
void clearLeftovers(const std::string& page, std::size_t folder, std::uint8_t drive);

}  // namespace ditdahs::dos
