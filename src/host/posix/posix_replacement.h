// Replacing a file on a POSIX file system whole or not at all, and so that
// neither a crash nor a signal leaves anything but the old file or the new.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/host.h"
#include "host/posix/posix_support.h"
#include "host/posix/posix_walk.h"

namespace ditdahs::posix {

// Checks that the file a walk reached (or found absent) may be replaced, and
// prepares its new contents: an unnamed file in its folder that takes its
// name only at the commit, or, where the file system has no unnamed files, a
// hidden temporary one while every signal that can wait waits. Either is
// locked by this process until it is gone or has become the file, and first
// those that killed runs left in the folder are removed, once they are old
// enough that no live run can hold them unseen (common/leftovers.h) and
// begin with mark, as the new contents do. Fails
// for a walk that was refused or found no folder, for a link in a shared
// folder that may not be followed, and for a file that may not be replaced:
// one that is not an ordinary file, a read-only one (no write permission for
// anyone, which counts for root too), one this user may not write, and any in
// an append-only folder. The new file gets the old one's owner, group,
// permissions, ACL and extended attributes where the system allows, and never
// gives anyone more access than the old one did: those of the file at its
// name when it takes that name (another run's, renamed over it meanwhile), or
// of the file found first when none is there then.
std::unique_ptr<ReplacementFile> replacePosixFile(SystemCalls& calls, WalkEnd end, mode_t umask,
                                                  std::string_view mark);

}  // namespace ditdahs::posix
