// The text a page keys, read back from its timing alone.
#pragma once

#include <string>

#include "preview/page_script.h"

namespace ditdahs {

struct ReadBack {
  double dot = 0;    // the shortest wait right after a tone; 0 without tones
  std::string keys;  // "?" where a pattern is not in the Morse table
};

// A tone of up to two dots is a dot, a longer one a dash; silences of about
// one dot part elements, about four characters and about ten words, each six
// dots more one more blank, as this program's pages are timed.
ReadBack readBack(const PageScript& script);

}  // namespace ditdahs
