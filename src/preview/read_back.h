// What a page plays and the text it keys, read back from its timing alone, as
// its commands go by: nothing here grows with the page but the text keyed.
#pragma once

#include <cstdint>
#include <string>

#include "preview/page_script.h"

namespace ditdahs {

struct PageSummary {
  std::uint64_t tones = 0;
  std::uint64_t pauses = 0;
  double length = 0;  // hundredths of a second
  double dot = 0;     // hundredths of a second; 0 without tones
  bool operator==(const PageSummary&) const = default;
};

// A stretch of sound or of silence: consecutive commands of a kind joined,
// those of no duration passed over.
struct Stretch {
  bool tone = false;
  double duration = 0;
};

// Joins commands into stretches, handing on each one once it is complete.
class StretchJoiner {
 public:
  // The stretch that this command completes, if it completes one.
  bool take(const PageCommand& command, Stretch& completed);
  // The stretch that the commands so far end in, if there is one.
  bool unfinished(Stretch& last) const;

 private:
  Stretch current_;
  bool started_ = false;
};

// The counts, the length and the dot: the shortest wait right after a tone,
// since every element is followed by one dot of silence in a wait of its own
// before any longer pause; without one, the last stretch of sound.
class PageCounter {
 public:
  void take(const PageCommand& command);
  PageSummary summary() const;

 private:
  PageSummary summary_;
  double shortestWait_ = 0;  // 0 while there is none
  bool afterTone_ = false;
  StretchJoiner joiner_;
  double lastSound_ = 0;  // the last complete stretch of sound
};

// A silence reads back as no more blanks than this.
inline constexpr std::uint64_t kMostBlanks = 100;

// The text a page keys, given its dot: a stretch of sound of up to two dots is
// a dot, a longer one a dash; silences of about one dot part elements, about
// four characters and about ten words, each six dots more one more blank, as
// this program's pages are timed. "?" where a pattern is not in the Morse
// table.
class KeyReader {
 public:
  explicit KeyReader(double dot) : dot_(dot) {}
  void take(const PageCommand& command);
  // The text keyed, once the page has ended.
  const std::string& end();

 private:
  void add(const Stretch& stretch);
  void decode();

  double dot_;
  StretchJoiner joiner_;
  std::string pattern_;  // of the character being keyed, cut where none is so long
  std::string keys_;
};

}  // namespace ditdahs
