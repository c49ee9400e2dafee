#include "page/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ditdahs {
namespace {

constexpr int kDigits = 7;

}  // namespace

std::string numberText(float x) {
  if (std::isnan(x)) return " NAN";
  std::string text = std::signbit(x) && x != 0 ? "-" : " ";
  if (std::isinf(x)) return text + "INF";
  if (x == 0) return text + "0";

  // The exact decimal value of the single: 120 places cover every digit of
  // even the smallest one, so nothing is rounded here.
  char exact[160];
  std::snprintf(exact, sizeof exact, "%.120e", std::fabs(static_cast<double>(x)));
  std::string digits(1, exact[0]);
  digits.append(exact + 2, kDigits - 1);
  int power = std::atoi(std::strchr(exact, 'e') + 1);  // of the first digit
  if (exact[kDigits + 1] >= '5') {                     // the eighth digit: a half or more goes up
    int i = kDigits - 1;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
      digits[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++power;
    } else {
      ++digits[static_cast<std::size_t>(i)];
    }
  }
  digits.erase(digits.find_last_not_of('0') + 1);

  const int count = static_cast<int>(digits.size());
  const int last = power - count + 1;  // the power of ten of the last digit
  if (last < -kDigits || last > kDigits || last + count > kDigits) {
    text += digits[0];
    if (count > 1) text.append(".").append(digits, 1);
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", power < 0 ? '-' : '+', std::abs(power));
    return text + exponent;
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
