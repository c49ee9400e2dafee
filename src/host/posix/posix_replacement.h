// Replacing a file on a POSIX file system whole or not at all, and so that
// neither a crash nor a signal leaves anything but the old file or the new.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "common/host.h"
#include "host/posix/posix_support.h"

namespace ditdahs::posix {

// Where the new contents of a file go.
struct PlaceOfFile {
  Descriptor folder;    // the folder, open for reading so that it can be flushed
  std::string name;     // the file's name in it, never a link
  std::string path;     // the file's path, links resolved, for messages
  bool exists = false;  // an old file is there
};

// The file that writing to path would reach: path itself, or where the
// symbolic links on the way point (also when nothing is there yet), each
// followed by the rule of walkPath: a link in a sticky, world-writable folder
// only when it belongs to this user or to the folder's owner. Fails for any
// other link and for a file that may not be replaced: one that is not an
// ordinary file, a read-only one (no write permission for anyone, which
// counts for root too), one this user may not write.
PlaceOfFile followLinks(const std::string& path);

// Checks that the file path reaches may be replaced and prepares its new
// contents: an unnamed file in its folder that takes its name only at the
// commit, or, where the file system has no unnamed files, a hidden temporary
// one while every signal that can wait waits. Either is locked by this
// process until it is gone or has become the file, and first those that
// killed runs left in the folder are removed. The new file gets the old one's
// owner, group, permissions, ACL and extended attributes where the system
// allows, and never gives anyone more access than the old one did.
std::unique_ptr<ReplacementFile> replacePosixFile(const std::string& path, mode_t umask);

}  // namespace ditdahs::posix
