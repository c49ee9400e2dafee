#include "page/timing.h"

#include <cmath>

#include "settings/number_value.h"

namespace ditdahs {

PageTiming computeDotLength(std::string_view speedText, std::string_view toneText) {
  PageTiming timing;
  timing.toneHz = static_cast<float>(numberValue(toneText));
  timing.wordsPerMinute = static_cast<float>(numberValue(speedText));
  const float secondsPerDot = 60.0f / timing.wordsPerMinute;
  const float perElement = secondsPerDot / 40.0f;
  // A single times 100 is exact in double precision, so only the floor rounds.
  timing.dotLength = static_cast<float>(std::floor(static_cast<double>(perElement) * 100.0));
  return timing;
}

}  // namespace ditdahs
