#include "preview/read_back.h"

#include <algorithm>
#include <cmath>

#include "page/morse.h"

namespace ditdahs {
namespace {

// No character of the Morse table has this many elements.
constexpr std::size_t kPatternCut = 8;

}  // namespace

bool StretchJoiner::take(const PageCommand& command, Stretch& completed) {
  if (command.duration == 0) return false;
  const bool tone = command.kind == PageCommand::Kind::tone;
  if (started_ && current_.tone == tone) {
    current_.duration += command.duration;
    return false;
  }
  const bool done = started_;
  if (done) completed = current_;
  current_ = {tone, command.duration};
  started_ = true;
  return done;
}

bool StretchJoiner::unfinished(Stretch& last) const {
  if (started_) last = current_;
  return started_;
}

void PageCounter::take(const PageCommand& command) {
  const bool tone = command.kind == PageCommand::Kind::tone;
  ++(tone ? summary_.tones : summary_.pauses);
  summary_.length += command.duration;
  if (!tone && afterTone_ && command.duration > 0) {
    shortestWait_ =
        shortestWait_ > 0 ? std::min(shortestWait_, command.duration) : command.duration;
  }
  afterTone_ = tone;
  Stretch completed;
  if (joiner_.take(command, completed) && completed.tone) lastSound_ = completed.duration;
}

PageSummary PageCounter::summary() const {
  PageSummary summary = summary_;
  Stretch last;
  if (shortestWait_ > 0) {
    summary.dot = shortestWait_;
  } else if (joiner_.unfinished(last) && last.tone) {
    summary.dot = last.duration;
  } else {
    summary.dot = lastSound_;
  }
  return summary;
}

void KeyReader::take(const PageCommand& command) {
  Stretch completed;
  if (joiner_.take(command, completed)) add(completed);
}

const std::string& KeyReader::end() {
  Stretch last;
  if (joiner_.unfinished(last)) add(last);
  if (!pattern_.empty()) decode();
  return keys_;
}

void KeyReader::add(const Stretch& stretch) {
  if (!(dot_ > 0)) return;  // no tones: nothing keyed
  const double dots = stretch.duration / dot_;
  if (stretch.tone) {
    if (pattern_.size() < kPatternCut) pattern_ += dots <= 2 ? 'S' : 'L';
    return;
  }
  const auto blanks = [this](double count) {
    const double rounded = std::round(count);
    if (rounded >= 1) {
      keys_.append(rounded < kMostBlanks ? static_cast<std::size_t>(rounded) : kMostBlanks, ' ');
    }
  };
  if (pattern_.empty()) {  // silence before the first tone: the blanks
    blanks(dots / 6);
    return;
  }
  if (dots < 2.5) return;  // between the elements of a character
  decode();
  blanks((dots - 4) / 6);
}

void KeyReader::decode() {
  pattern_ += 'P';
  const char ch = characterFor(pattern_);
  keys_ += ch == '\0' ? '?' : ch;
  pattern_.clear();
}

}  // namespace ditdahs
