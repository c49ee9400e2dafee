// Following a path one name at a time, as the kernel resolves it, with every
// link on the way checked before it is followed: the one way the POSIX host
// finds its files.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/posix/posix_support.h"

namespace ditdahs::posix {

// Where a walk came to.
struct WalkEnd {
  explicit WalkEnd(SystemCalls& calls) : folderOwned(calls), object(calls) {}

  enum class Outcome {
    reached,   // the last name is there: object, info
    absent,    // the last name is not there, but its folder is
    noFolder,  // a folder on the way is not there, or is not a folder
    refused,   // the system refused a step, or a link was not followed
  };
  Outcome outcome = Outcome::refused;
  // Reached and absent: the folder that holds the last name, after every
  // link: folderOwned, opened as a place only (O_PATH), or the folder the
  // walk started in, which its caller holds (folderOwned is empty then).
  int folder = -1;
  Descriptor folderOwned;
  // The folder is one that may be read and flushed (not O_PATH).
  bool folderReadable = false;
  // Its last name there, never a link (when absent, the name that would be
  // made).
  std::string name;
  // Reached: what is there (O_PATH), and its status.
  Descriptor object;
  struct stat info {};
  // Reached through a link of the process file system (/proc/self/fd/1),
  // which names an open file rather than a path: the kernel followed it
  // itself, and folder and name are the link's own.
  bool jumped = false;
  // The path as it was followed, links resolved, for messages: the real
  // place of the end, or of the name that was not there (noFolder).
  std::string shown;
  // The path as given, each of its names as it was found in its folder.
  // Where the walk stopped early, the names it did not reach as given.
  std::string found;
  // Refused: what failed, naming the path.
  std::string problem;
  // Absent and noFolder: why shown is not there, ENOENT or ENOTDIR.
  int error = 0;
};

// The folder a walk starts in: the root, or a folder the caller holds open
// (the current one), with its path for messages.
struct WalkStart {
  int folder = -1;  // -1 for the root
  bool readable = false;
  std::string shown = "/";
};

// Walks names from start, following every link met on the way, the last
// name's included. Each name is taken as written where it exists, and
// otherwise as the entry of its folder that matches it ignoring case that
// firstRanked (common/name_ranking.h) takes, an ordinary file first for the
// last name: so a directory "Page.Ra" cannot hide a file "page.ra". A folder
// that cannot be listed, an entry that cannot be looked at, or a link whose
// folder's file system cannot be told (a link of /proc/self/fd names an open
// file, not the path its text shows), refuses the walk. A link is followed
// only when the folder that holds it is not sticky and writable by everyone,
// or when the link belongs to this user or to that folder's owner (the rule
// of the kernel's fs.protected_symlinks, applied whatever that is set to);
// otherwise the walk is refused. ".." goes to the parent of the folder
// reached, as the kernel takes it. The walk holds each folder by its
// descriptor, so no path is ever too long for it and nothing renamed or
// linked in meanwhile can send it elsewhere. At most 40 links are followed.
WalkEnd walkNames(SystemCalls& calls, const WalkStart& start,
                  const std::vector<std::string>& names);

// The same for a path of this system, its names exactly as written; a
// relative one from start.
WalkEnd walkPath(SystemCalls& calls, const WalkStart& start, std::string_view path);

// What a file that is not an ordinary one is, for a message: "a directory".
std::string kindOf(mode_t mode);

}  // namespace ditdahs::posix
