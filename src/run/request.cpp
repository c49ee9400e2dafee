#include "run/request.h"

namespace ditdahs {
namespace {

struct RequestWord {
  std::string_view word;
  Request request;
  bool onDos;
};

constexpr RequestWord kRequestWords[] = {
    {"/?", Request::usage, true},
    {"-h", Request::usage, false},
    {"--help", Request::usage, false},
    {"--version", Request::version, false},
};

}  // namespace

Request requestOf(std::string_view tail, CommandLine commandLine) {
  while (tail.starts_with(' ')) tail.remove_prefix(1);
  while (tail.ends_with(' ')) tail.remove_suffix(1);
  for (const RequestWord& each : kRequestWords) {
    if (each.word == tail && (each.onDos || commandLine == CommandLine::arguments)) {
      return each.request;
    }
  }
  return Request::page;
}

}  // namespace ditdahs
