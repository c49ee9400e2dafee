// numberText over arbitrary singles.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "check.h"
#include "page/number_text.h"
#include "settings/number_value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size != sizeof(float)) return 0;
  float x = 0;
  std::memcpy(&x, data, sizeof x);
  const std::string text = ditdahs::numberText(x);
  FUZZ_CHECK(!text.empty() && (text[0] == ' ' || text[0] == '-'));
  FUZZ_CHECK((text[0] == '-') == (std::signbit(x) && x != 0 && !std::isnan(x)));
  if (!std::isfinite(x)) return 0;

  // At most 7 significant digits.
  int digits = 0;
  bool leading = true;
  const auto exponent = text.find('E');
  for (std::size_t i = 0; i < text.size() && i < exponent; ++i) {
    if (text[i] >= '1' && text[i] <= '9') leading = false;
    if (text[i] >= '0' && text[i] <= '9' && !leading) ++digits;
  }
  FUZZ_CHECK(digits <= 7);
  // Durations and tones are written in fixed form.
  const double magnitude = std::fabs(static_cast<double>(x));
  if (magnitude >= 1 && magnitude < 1e7) FUZZ_CHECK(exponent == std::string::npos);

  // Reads back to the value rounded to 7 digits: within half a unit of the
  // seventh digit, and a tie goes away from zero.
  const double back = ditdahs::numberValue(text);
  if (x == 0) {
    FUZZ_CHECK(back == 0);
    return 0;
  }
  const double unit = std::pow(10.0, std::floor(std::log10(magnitude)) - 6);
  const double error = std::fabs(back - static_cast<double>(x));
  FUZZ_CHECK(error <= unit * 0.5 * (1 + 1e-6));  // a tie, 8.0078125, is exactly half
  return 0;
}
