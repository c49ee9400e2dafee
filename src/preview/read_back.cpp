#include "preview/read_back.h"

#include <cmath>
#include <limits>
#include <vector>

#include "page/morse.h"

namespace ditdahs {
namespace {

// A stretch of sound or of silence, consecutive commands of a kind joined.
struct Stretch {
  bool tone;
  double duration;
};

std::vector<Stretch> stretchesOf(const PageScript& script) {
  std::vector<Stretch> stretches;
  for (const auto& command : script.commands) {
    const bool tone = command.kind == PageCommand::Kind::tone;
    if (command.duration == 0) continue;
    if (!stretches.empty() && stretches.back().tone == tone) {
      stretches.back().duration += command.duration;
    } else {
      stretches.push_back({tone, command.duration});
    }
  }
  return stretches;
}

std::string blanks(double count) {
  return std::string(static_cast<std::size_t>(std::max(0.0, std::round(count))), ' ');
}

char decode(const std::string& pattern) {
  const char ch = characterFor(pattern + "P");
  return ch == '\0' ? '?' : ch;
}

}  // namespace

ReadBack readBack(const PageScript& script) {
  const auto stretches = stretchesOf(script);
  ReadBack result;
  // The dot: the shortest wait right after a tone. Every element is followed
  // by one dot of silence in a wait of its own, before any longer pause.
  double dot = std::numeric_limits<double>::infinity();
  const auto& commands = script.commands;
  for (std::size_t i = 1; i < commands.size(); ++i) {
    if (commands[i].kind == PageCommand::Kind::wait &&
        commands[i - 1].kind == PageCommand::Kind::tone && commands[i].duration > 0) {
      dot = std::min(dot, commands[i].duration);
    }
  }
  if (std::isinf(dot)) {
    // At most one tone and nothing after it: that tone is taken as a dot.
    for (const auto& stretch : stretches) {
      if (stretch.tone) dot = stretch.duration;
    }
  }
  if (std::isinf(dot)) return result;
  result.dot = dot;

  std::string pattern;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    const double dots = stretches[i].duration / dot;
    if (stretches[i].tone) {
      pattern += dots <= 2 ? 'S' : 'L';
      continue;
    }
    if (pattern.empty()) {  // silence before the first tone: the blanks
      result.keys += blanks(dots / 6);
      continue;
    }
    if (dots < 2.5) continue;  // between the elements of a character
    result.keys += decode(pattern);
    pattern.clear();
    result.keys += blanks((dots - 4) / 6);
  }
  if (!pattern.empty()) result.keys += decode(pattern);
  return result;
}

}  // namespace ditdahs
