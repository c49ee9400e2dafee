#include "page/number_text.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "common/exact_decimal.h"

namespace ditdahs {
namespace {

constexpr int kDigits = 7;

}  // namespace

std::string numberText(float x) {
  if (x != x) return " NAN";
  const bool negative = std::bit_cast<std::uint32_t>(x) >> 31 != 0;
  std::string text = negative && x != 0 ? "-" : " ";
  const float magnitude = negative ? -x : x;
  if (magnitude > std::numeric_limits<float>::max()) return text + "INF";
  if (x == 0) return text + "0";

  // Seven digits of the single's exact value, a half rounded up.
  const DecimalDigits exact = roundedDigits(magnitude, kDigits);
  std::string digits(exact.digits, static_cast<std::size_t>(exact.count));
  const int power = exact.power;  // of the first digit
  digits.erase(digits.find_last_not_of('0') + 1);

  const int count = static_cast<int>(digits.size());
  const int last = power - count + 1;  // the power of ten of the last digit
  if (last < -kDigits || last > kDigits || last + count > kDigits) {
    text += digits[0];
    if (count > 1) text.append(".").append(digits, 1);
    const int size = power < 0 ? -power : power;
    text += power < 0 ? "E-" : "E+";
    if (size >= 100) text += static_cast<char>('0' + size / 100);
    text += static_cast<char>('0' + size / 10 % 10);
    text += static_cast<char>('0' + size % 10);
    return text;
  }
  if (last >= 0) return text + digits + std::string(static_cast<std::size_t>(last), '0');
  const int whole = count + last;  // digits before the point
  if (whole > 0) {
    return text + digits.substr(0, static_cast<std::size_t>(whole)) + "." +
           digits.substr(static_cast<std::size_t>(whole));
  }
  return text + "." + std::string(static_cast<std::size_t>(-whole), '0') + digits;
}

}  // namespace ditdahs
