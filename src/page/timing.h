// The timing of the page: tone and element length, in single precision.
#pragma once

#include "common/binary_number.h"

namespace ditdahs {

struct PageTiming {
  Single toneHz;
  Single wordsPerMinute;
  Single dotLength;  // one short element, in the page's duration units; whole
};

// From the speed and tone as the settings read them, each rounded to a
// Single: the dot length is 60 / speed / 40 in hundredths, each quotient
// rounded to a Single, the product by 100 taken exactly and cut to a whole
// number (floor(150 / speed) for whole speeds).
PageTiming computeDotLength(Double speed, Double tone);

}  // namespace ditdahs
