#include "run/request.h"

namespace ditdahs {

Request requestOf(std::string_view tail, CommandLine commandLine) {
  while (tail.starts_with(' ')) tail.remove_prefix(1);
  while (tail.ends_with(' ')) tail.remove_suffix(1);
  if (tail == "/?") return Request::usage;
  if (commandLine == CommandLine::dos) return Request::page;
  if (tail == "-h" || tail == "--help") return Request::usage;
  if (tail == "--version") return Request::version;
  return Request::page;
}

}  // namespace ditdahs
