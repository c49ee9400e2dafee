// PAGE.RA as RemoteAccess reads it: one command a line, CR LF or LF; ";"
// begins a comment; "TONE hz duration" sounds hz for the duration, "WAIT
// duration" is silence; durations in hundredths of a second.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ditdahs {

struct PageCommand {
  enum class Kind { tone, wait };
  Kind kind = Kind::wait;
  double hertz = 0;     // tones only
  double duration = 0;  // hundredths of a second
};

struct PageScript {
  std::vector<PageCommand> commands;
  double totalDuration = 0;  // hundredths of a second
};

// What is wrong with a page, and on which line (0 for the file as a whole).
class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

inline constexpr double kLowestTone = 45;
inline constexpr double kHighestTone = 4050;
inline constexpr double kLongestDuration = 60000;  // ten minutes in one line

// Reads the commands of a page; blank lines are passed over. Throws
// ScriptError for anything RemoteAccess could not play.
PageScript parsePageScript(std::string_view bytes);

}  // namespace ditdahs
