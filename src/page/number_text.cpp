#include "page/number_text.h"

#include "common/exact_decimal.h"

namespace ditdahs {
namespace {

// A number's significant digits, the first of them standing for
// 10^power, and the text they are written into.
struct Digits {
  char digits[7];
  int count;  // 1 to 7, the last not a zero
  int power;
};

struct Text {
  char bytes[16];  // the longest is -1.234567E-45
  int size = 0;
  void add(char c) { bytes[size++] = c; }
};

// 1.5E-07: the first digit, a point and the rest when there are more, then
// the power of ten with its sign and two or three digits.
void writeExponentForm(const Digits& d, Text& text) {
  text.add(d.digits[0]);
  if (d.count > 1) text.add('.');
  for (int i = 1; i < d.count; ++i) text.add(d.digits[i]);
  text.add('E');
  text.add(d.power < 0 ? '-' : '+');
  const int magnitude = d.power < 0 ? -d.power : d.power;
  if (magnitude >= 100) text.add(static_cast<char>('0' + magnitude / 100));
  text.add(static_cast<char>('0' + magnitude / 10 % 10));
  text.add(static_cast<char>('0' + magnitude % 10));
}

// 440.5, .5: from the first digit, or from the units, to the last digit or
// the units, with a point before the tenths; 0 where no digit stands.
void writeFixedForm(const Digits& d, Text& text) {
  const int last = d.power - d.count + 1;  // the power of ten of the last digit
  const auto digitAt = [&](int place) {
    return place <= d.power && place >= last ? d.digits[d.power - place] : '0';
  };
  for (int place = d.power; place >= 0; --place) text.add(digitAt(place));
  if (last < 0) text.add('.');
  for (int place = -1; place >= last; --place) text.add(digitAt(place));
}

}  // namespace

std::string numberText(Single x) {
  if (x.isNan()) return " NAN";
  const char sign = x.negative() && !x.isZero() ? '-' : ' ';
  if (!x.isFinite()) return std::string(1, sign) + "INF";
  if (x.isZero()) return " 0";

  // Seven digits of the Single's exact value, trailing zeros dropped.
  const SevenDigits exact = sevenDigits(x.significand(), x.exponent());
  Digits d{};
  for (std::uint32_t i = 7, rest = exact.digits; i > 0; rest /= 10) {
    d.digits[--i] = static_cast<char>('0' + rest % 10);
  }
  d.count = 7;
  while (d.digits[d.count - 1] == '0') --d.count;
  d.power = exact.power;

  Text text;
  text.add(sign);
  const int last = d.power - d.count + 1;
  if (last < -7 || last > 7 || last + d.count > 7) {
    writeExponentForm(d, text);
  } else {
    writeFixedForm(d, text);
  }
  return std::string(text.bytes, static_cast<std::size_t>(text.size));
}

}  // namespace ditdahs
