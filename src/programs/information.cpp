#include "programs/information.h"

#include "common/version.h"
#include "run/request.h"

namespace ditdahs {

std::string versionText(std::string_view program) {
  return std::string(program) + " " + kVersion +
         "\n"
         "Copyright (c) 2026 The DITDAHS developers.\n"
         "MIT License: free to use, change and pass on; no warranty.\n";
}

std::optional<std::string> informationFor(std::string_view program, std::string_view usage,
                                          std::string_view commandLine) {
  switch (requestOf(commandLine, CommandLine::arguments)) {
    case Request::usage:
      return std::string(usage);
    case Request::version:
      return versionText(program);
    case Request::page:
      break;
  }
  return std::nullopt;
}

}  // namespace ditdahs
