// DOS-style names on a POSIX file system: both separators, no drive letters,
// letter case that does not have to match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ditdahs {

// The components of an absolute path, outermost first.
struct DosPath {
  std::vector<std::string> components;
};

// Splits path (relative ones are taken from currentDirectory) on "/" and "\".
// Throws RunFailure for a path this host cannot have: one with a drive letter,
// a component longer than NAME_MAX or a whole longer than PATH_MAX.
DosPath parseDosPath(std::string_view path, std::string_view currentDirectory);

// "/" followed by the components joined with "/".
std::string joinPath(const std::vector<std::string>& components, std::size_t count);

}  // namespace ditdahs
