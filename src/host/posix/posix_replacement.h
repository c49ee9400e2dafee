// Replacing a file on a POSIX file system whole or not at all, and so that
// neither a crash nor a signal leaves anything but the old file or the new.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "common/host.h"

namespace ditdahs::posix {

// The file that writing to path would reach: path itself, or where the
// symbolic link of that name points (also when nothing is there yet). A link
// in a sticky, world-writable folder is followed only when it belongs to this
// user or to the folder's owner, as the kernel's fs.protected_symlinks has it;
// any other is a failure.
std::string followLinks(const std::string& path);

// Checks that the file path reaches may be replaced and prepares its new
// contents: an unnamed file in its folder that takes its name only at the
// commit, or, where the file system has no unnamed files, a hidden temporary
// one while the terminating signals wait.
std::unique_ptr<ReplacementFile> replacePosixFile(const std::string& path, mode_t umask);

}  // namespace ditdahs::posix
