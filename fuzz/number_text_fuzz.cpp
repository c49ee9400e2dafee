// numberText over arbitrary singles.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "check.h"
#include "page/number_text.h"
#include "settings/number_value.h"
#include "support/floating.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size != sizeof(float)) return 0;
  std::uint32_t bits = 0;
  std::memcpy(&bits, data, sizeof bits);
  const ditdahs::Single single = ditdahs::Single::fromBits(bits);
  const float x = std::bit_cast<float>(bits);
  const std::string text = ditdahs::numberText(single);
  FUZZ_CHECK(!text.empty() && (text[0] == ' ' || text[0] == '-'));
  FUZZ_CHECK((text[0] == '-') == (std::signbit(x) && x != 0 && !std::isnan(x)));
  if (!std::isfinite(x)) return 0;

  // At most 7 significant digits: the exact value's, a half rounded away
  // from zero, as the C library's exact expansion has them.
  std::string digits;
  const auto exponent = text.find('E');
  for (std::size_t i = 0; i < text.size() && i < exponent; ++i) {
    if (text[i] >= '0' && text[i] <= '9' && (text[i] != '0' || !digits.empty())) digits += text[i];
  }
  if (exponent == std::string::npos && text.find('.') == std::string::npos) {
    digits.erase(digits.find_last_not_of('0') + 1);  // the zeros that end a whole number
  }
  FUZZ_CHECK(digits.size() <= 7);
  if (x != 0) {
    char exact[160];
    std::snprintf(exact, sizeof exact, "%.120e", std::fabs(static_cast<double>(x)));
    std::string expected = std::string(1, exact[0]) + std::string(exact + 2, 6);
    if (exact[8] >= '5') {
      std::size_t i = expected.size();
      while (i > 0 && expected[i - 1] == '9') expected[--i] = '0';
      if (i == 0)
        expected.insert(0, "1");
      else
        ++expected[i - 1];
    }
    expected.erase(expected.find_last_not_of('0') + 1);
    FUZZ_CHECK(digits == expected);
  }
  // Durations and tones are written in fixed form.
  const double magnitude = std::fabs(static_cast<double>(x));
  if (magnitude >= 1 && magnitude < 1e7) FUZZ_CHECK(exponent == std::string::npos);

  // Reads back to the value rounded to 7 digits: within half a unit of the
  // seventh digit, and a tie goes away from zero.
  const double back = ditdahs::testing::valueOf(ditdahs::numberValue(text));
  if (x == 0) {
    FUZZ_CHECK(back == 0);
    return 0;
  }
  const double unit = std::pow(10.0, std::floor(std::log10(magnitude)) - 6);
  const double error = std::fabs(back - static_cast<double>(x));
  FUZZ_CHECK(error <= unit * 0.5 * (1 + 1e-6));  // a tie, 8.0078125, is exactly half
  return 0;
}
