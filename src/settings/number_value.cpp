#include "settings/number_value.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/exact_decimal.h"
#include "common/failure.h"
#include "common/text.h"

namespace ditdahs {
namespace {

constexpr std::size_t kSignificantDigits = 19;
constexpr std::int64_t kExponentCap = 100'000'000;  // far beyond any Double

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int digitIn(char c, int radix) {
  int value = -1;
  if (isDigit(c)) value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < radix ? value : -1;
}

// What the type mark, if any, is checked against.
struct NumberShape {
  bool point = false;
  bool exponent = false;
  int decimals = 0;
  // A whole number exactly, as its sign and magnitude. One of more than 19
  // digits, whose later digits are dropped, gets a magnitude beyond every
  // mark's range.
  bool negative = false;
  std::uint64_t magnitude = 0;
};

// Whether a whole number lies within -(largest + 1) to largest.
bool withinSigned(const NumberShape& shape, std::uint64_t largest) {
  return shape.magnitude <= (shape.negative ? largest + 1 : largest);
}

// What a failure is called: the cause, and where it lies when the text came
// as an option ("Type mismatch in /S=12.5%").
[[noreturn]] void failNumber(std::string_view cause, std::string_view text,
                             std::string_view option) {
  if (option.empty()) failRun(cause);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  failRun(std::string(cause) + " in " + std::string(option) + std::string(text));
}

// Whether a type mark is next; fails when its condition is not met.
bool checkTypeMark(char mark, const NumberShape& shape, std::string_view text,
                   std::string_view option) {
  const bool whole = !shape.point && !shape.exponent;
  bool accepted = true;
  switch (mark) {
    case '%':
      accepted = whole && withinSigned(shape, INT16_MAX);
      break;
    case '&':
      accepted = whole && withinSigned(shape, INT32_MAX);
      break;
    case '@':
      accepted = !shape.exponent && shape.decimals <= 4;
      break;
    case '!':
    case '#':
      break;
    default:  // just where the number ends
      return false;
  }
  if (!accepted) failNumber("Type mismatch", text, option);
  return true;
}

NumberReading radixValue(std::string_view text, std::size_t i, std::string_view option) {
  ++i;  // the ampersand
  int radix = 8;
  if (i < text.size() && (text[i] == 'H' || text[i] == 'h')) {
    radix = 16;
    ++i;
  } else if (i < text.size() && (text[i] == 'O' || text[i] == 'o')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint64_t magnitude = 0;
  for (int digit = 0; i < text.size() && (digit = digitIn(text[i], radix)) >= 0; ++i) {
    magnitude = magnitude * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    if (magnitude > UINT32_MAX) failNumber("Overflow", text, option);
  }
  std::int64_t value = magnitude <= UINT16_MAX ? static_cast<std::int16_t>(magnitude)
                                               : static_cast<std::int32_t>(magnitude);
  if (negative) value = -value;
  NumberShape shape;
  shape.negative = value < 0;
  shape.magnitude = static_cast<std::uint64_t>(value < 0 ? -value : value);
  if (checkTypeMark(i < text.size() ? text[i] : '\0', shape, text, option)) ++i;
  const Double number = decimalToDouble(shape.magnitude, 0);
  return {shape.negative ? number.negated() : number, i};
}

// The decimal form's text from a place on, read a byte at a time: blanks
// are skipped before every byte looked at, as the form allows them anywhere.
class Cursor {
 public:
  Cursor(std::string_view text, std::size_t at) : text_(text), at_(at) {}

  // The next byte that is not a blank, not taken; NUL at the end.
  char peek() {
    while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
    return at_ < text_.size() ? text_[at_] : '\0';
  }
  void take() { ++at_; }
  // How many bytes of the text lie before the next one.
  std::size_t position() const { return at_; }
  // Takes the next byte when it is one of these.
  bool takeOneOf(std::string_view these) {
    const char c = peek();
    if (c == '\0' || these.find(c) == std::string_view::npos) return false;
    take();
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_;
};

// The significant digits of a mantissa, as far as they count.
struct Mantissa {
  bool anyDigit = false;
  std::uint64_t digits = 0;  // the significant digits kept, as a whole number
  std::size_t kept = 0;      // how many there are
  std::int64_t scale = 0;    // the power of ten of the digit after the last one kept
};

// Digits with at most one point. Zeros before the first significant digit
// and digits after the first 19 are not kept, but scale the number as they
// stand. The point and the decimals are noted in shape.
Mantissa scanMantissa(Cursor& cursor, NumberShape& shape) {
  Mantissa mantissa;
  for (char c = cursor.peek(); (c == '.' && !shape.point) || isDigit(c); c = cursor.peek()) {
    cursor.take();
    if (c == '.') {
      shape.point = true;
      continue;
    }
    mantissa.anyDigit = true;
    if (shape.point) ++shape.decimals;
    if (c == '0' && mantissa.kept == 0) {
      if (shape.point) --mantissa.scale;
    } else if (mantissa.kept < kSignificantDigits) {
      mantissa.digits = mantissa.digits * 10 + static_cast<unsigned>(c - '0');
      ++mantissa.kept;
      if (shape.point) --mantissa.scale;
    } else if (!shape.point) {
      ++mantissa.scale;
    }
  }
  return mantissa;
}

// E or D, a sign and the digits of the exponent, capped far beyond any
// Double; 0 when no E or D is next. The exponent is noted in shape.
std::int64_t scanExponent(Cursor& cursor, NumberShape& shape) {
  if (!cursor.takeOneOf("EeDd")) return 0;
  shape.exponent = true;
  const bool negative = cursor.peek() == '-';
  cursor.takeOneOf("+-");
  std::int64_t exponent = 0;
  for (char c = cursor.peek(); isDigit(c); c = cursor.peek()) {
    cursor.take();
    exponent = std::min(exponent * 10 + (c - '0'), kExponentCap);
  }
  return negative ? -exponent : exponent;
}

NumberReading decimalValue(std::string_view text, std::size_t at, std::string_view option) {
  Cursor cursor(text, at);
  NumberShape shape;
  shape.negative = cursor.peek() == '-';
  cursor.takeOneOf("+-");
  const Mantissa mantissa = scanMantissa(cursor, shape);
  if (!mantissa.anyDigit) return {};
  const std::int64_t exponent = scanExponent(cursor, shape);
  Double value;
  if (mantissa.kept != 0) {
    // A whole number only when no digit was dropped and no point scaled it.
    shape.magnitude = mantissa.scale == 0 ? mantissa.digits : UINT64_MAX;
    value = decimalToDouble(mantissa.digits, mantissa.scale + exponent);
    if (!value.isFinite()) failNumber("Overflow", text, option);
    if (shape.negative) value = value.negated();
  }
  if (checkTypeMark(cursor.peek(), shape, text, option)) cursor.take();
  return {value, cursor.position()};
}

}  // namespace

Double numberValue(std::string_view text, std::string_view option) {
  return readNumber(text, option).value;
}

NumberReading readNumber(std::string_view text, std::string_view option) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '&') return radixValue(text, i, option);
  return decimalValue(text, i, option);
}

}  // namespace ditdahs
