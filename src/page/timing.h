// The timing of the page: tone and element length, in single precision.
#pragma once

namespace ditdahs {

// x rounded to single precision, even where arithmetic is carried out with
// more (an x87 keeps its registers at double precision): a stored single is
// a single.
inline float roundToSingle(double x) {
  volatile float stored = static_cast<float>(x);
  return stored;
}

struct PageTiming {
  float toneHz = 0;
  float wordsPerMinute = 0;
  float dotLength = 0;  // one short element, in the page's duration units; whole
};

// From the speed and tone as the settings read them: the dot length is
// 60 / speed / 40 in hundredths, each step rounded to a single, then cut to a
// whole number (floor(150 / speed) for whole speeds).
PageTiming computeDotLength(double speed, double tone);

}  // namespace ditdahs
