#include "preview/page_script.h"

#include <cmath>
#include <cstdlib>

#include "common/text.h"

namespace ditdahs {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start < line.size()) {
    if (line[start] == ' ' || line[start] == '\t') {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    words.push_back(line.substr(start, end - start));
    start = end;
  }
  return words;
}

// A plain decimal number: an optional sign, digits, at most one point.
double numberIn(std::string_view word, int line, std::string_view what) {
  std::size_t i = (!word.empty() && (word[0] == '-' || word[0] == '+')) ? 1 : 0;
  bool digits = false;
  bool point = false;
  for (; i < word.size(); ++i) {
    if (isDigit(word[i])) {
      digits = true;
    } else if (word[i] == '.' && !point) {
      point = true;
    } else {
      digits = false;
      break;
    }
  }
  if (!digits) {
    throw ScriptError(line, std::string(what) + " \"" + std::string(word) + "\" is not a number");
  }
  return std::strtod(std::string(word).c_str(), nullptr);
}

double durationIn(std::string_view word, int line) {
  const double duration = numberIn(word, line, "the duration");
  if (duration < 0) throw ScriptError(line, "a negative duration: " + std::string(word));
  if (duration > kLongestDuration) {
    throw ScriptError(line, "a duration of over ten minutes: " + std::string(word));
  }
  return duration;
}

PageCommand commandIn(std::string_view text, int line) {
  const auto words = wordsOf(text);
  const std::string command = upperAscii(words[0]);
  PageCommand result;
  if (command == "TONE") {
    if (words.size() != 3) {
      throw ScriptError(line, "TONE takes a frequency and a duration, not " +
                                  std::to_string(words.size() - 1) + " fields");
    }
    result.kind = PageCommand::Kind::tone;
    result.hertz = numberIn(words[1], line, "the frequency");
    if (result.hertz < kLowestTone || result.hertz > kHighestTone) {
      throw ScriptError(line, "a frequency outside 45 to 4050 Hz: " + std::string(words[1]));
    }
    result.duration = durationIn(words[2], line);
  } else if (command == "WAIT") {
    if (words.size() != 2) {
      throw ScriptError(
          line, "WAIT takes a duration, not " + std::to_string(words.size() - 1) + " fields");
    }
    result.duration = durationIn(words[1], line);
  } else {
    throw ScriptError(line, "not a comment, TONE or WAIT: \"" + std::string(words[0]) + "\"");
  }
  return result;
}

}  // namespace

PageScript parsePageScript(std::string_view bytes) {
  PageScript script;
  int line = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    ++line;
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view text = bytes.substr(start, end - start);
    start = end + 1;
    if (text.find('\0') != std::string_view::npos) {
      throw ScriptError(line, "not a text file (a NUL byte)");
    }
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.starts_with(';')) continue;
    if (text.find_first_not_of(" \t") == std::string_view::npos) continue;
    const PageCommand command = commandIn(text, line);
    script.totalDuration += command.duration;
    script.commands.push_back(command);
  }
  return script;
}

}  // namespace ditdahs
