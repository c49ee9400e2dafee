#include "host/dos_path.h"

#include <climits>

#include "host/host.h"
#include "run/failure.h"

namespace ditdahs {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Splits on "/", and on "\" too unless the path is this host's own.
void splitInto(std::string_view path, bool hostPath, std::vector<std::string>& components) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && path[end] != '/' && (hostPath || path[end] != '\\')) ++end;
    if (end > start) {
      if (end - start > NAME_MAX)
        failRun("A name too long for this system in " + std::string(path));
      components.emplace_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
}

}  // namespace

DosPath parseDosPath(std::string_view path, std::string_view currentDirectory) {
  const bool driveLetter =
      path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (driveLetter) failRun("No drive letters on this system: " + std::string(path));
  DosPath result;
  if (path.empty() || !isSeparator(path.front())) {
    splitInto(currentDirectory, true, result.components);
  }
  splitInto(path, false, result.components);
  std::size_t length = 0;
  for (const auto& component : result.components) length += component.size() + 1;
  if (length >= PATH_MAX) failRun("A path too long for this system: " + std::string(path));
  return result;
}

std::string joinPath(const std::vector<std::string>& components, std::size_t count) {
  if (count == 0) return "/";
  std::string path;
  for (std::size_t i = 0; i < count; ++i) {
    path += '/';
    path += components[i];
  }
  return path;
}

}  // namespace ditdahs
