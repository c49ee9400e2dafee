#include "page/number_text.h"

#include "common/exact_decimal.h"

namespace ditdahs {

std::string numberText(Single x) {
  if (x.isNan()) return " NAN";
  char text[16];  // the longest is -1.234567E-45
  int size = 0;
  text[size++] = x.negative() && !x.isZero() ? '-' : ' ';
  if (!x.isFinite()) return std::string(text, 1) + "INF";
  if (x.isZero()) return " 0";

  // Seven digits of the Single's exact value, trailing zeros dropped.
  const SevenDigits exact = sevenDigits(x.significand(), x.exponent());
  char digits[7];
  for (std::uint32_t i = 7, rest = exact.digits; i > 0; rest /= 10) {
    digits[--i] = static_cast<char>('0' + rest % 10);
  }
  int count = 7;
  while (digits[count - 1] == '0') --count;
  const int power = exact.power;       // of the first digit
  const int last = power - count + 1;  // of the last digit

  if (last < -7 || last > 7 || last + count > 7) {
    text[size++] = digits[0];
    if (count > 1) text[size++] = '.';
    for (int i = 1; i < count; ++i) text[size++] = digits[i];
    text[size++] = 'E';
    text[size++] = power < 0 ? '-' : '+';
    const int magnitude = power < 0 ? -power : power;
    if (magnitude >= 100) text[size++] = static_cast<char>('0' + magnitude / 100);
    text[size++] = static_cast<char>('0' + magnitude / 10 % 10);
    text[size++] = static_cast<char>('0' + magnitude % 10);
  } else {
    // Fixed: from the first digit, or from the units, to the last digit or
    // the units, with a point before the tenths; 0 where no digit stands.
    auto digitAt = [&](int place) {
      return place <= power && place >= last ? digits[power - place] : '0';
    };
    for (int place = power; place >= 0; --place) text[size++] = digitAt(place);
    if (last < 0) text[size++] = '.';
    for (int place = -1; place >= last; --place) text[size++] = digitAt(place);
  }
  return std::string(text, static_cast<std::size_t>(size));
}

}  // namespace ditdahs
