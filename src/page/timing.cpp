#include "page/timing.h"

namespace ditdahs {

PageTiming computeDotLength(double speed, double tone) {
  PageTiming timing;
  timing.toneHz = roundToSingle(tone);
  timing.wordsPerMinute = roundToSingle(speed);
  const float secondsPerDot = roundToSingle(60.0f / timing.wordsPerMinute);
  const float perElement = roundToSingle(secondsPerDot / 40.0f);
  // A single times 100 is exact in double precision, so only the cut to a
  // whole number rounds; the product is positive and small for every speed
  // the settings let through.
  const double hundredths = static_cast<double>(perElement) * 100.0;
  timing.dotLength = hundredths >= 0 && hundredths < 2147483647.0
                         ? roundToSingle(static_cast<double>(static_cast<long>(hundredths)))
                         : roundToSingle(hundredths);
  return timing;
}

}  // namespace ditdahs
