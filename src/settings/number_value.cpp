#include "settings/number_value.h"

#include <algorithm>
#include <cstdint>
#include <string>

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

// Whether a type mark stands at at; fails when its condition is not met.
bool checkTypeMark(std::string_view text, std::size_t at, const NumberShape& shape) {
  if (at >= text.size()) return false;
  const bool whole = !shape.point && !shape.exponent;
  bool accepted = true;
  switch (text[at]) {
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
  if (!accepted) failRun("Type mismatch");
  return true;
}

NumberReading radixValue(std::string_view text, std::size_t i) {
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
    if (magnitude > UINT32_MAX) failRun("Overflow");
  }
  std::int64_t value = magnitude <= UINT16_MAX ? static_cast<std::int16_t>(magnitude)
                                               : static_cast<std::int32_t>(magnitude);
  if (negative) value = -value;
  NumberShape shape;
  shape.negative = value < 0;
  shape.magnitude = static_cast<std::uint64_t>(value < 0 ? -value : value);
  if (checkTypeMark(text, i, shape)) ++i;
  const Double number = decimalToDouble(shape.magnitude, 0);
  return {shape.negative ? number.negated() : number, i};
}

NumberReading decimalValue(std::string_view text, std::size_t i) {
  const std::size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && isBlank(text[i])) ++i;
  };
  NumberShape shape;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    shape.negative = text[i] == '-';
    ++i;
  }
  std::string digits;      // significant digits kept
  std::int64_t scale = 0;  // power of ten of the digit after the last one kept
  bool anyDigit = false;
  for (;;) {
    skipBlanks();
    if (i >= n) break;
    const char c = text[i];
    if (c == '.' && !shape.point) {
      shape.point = true;
    } else if (isDigit(c)) {
      anyDigit = true;
      if (shape.point) ++shape.decimals;
      if (c == '0' && digits.empty()) {
        if (shape.point) --scale;
      } else if (digits.size() < kSignificantDigits) {
        digits += c;
        if (shape.point) --scale;
      } else if (!shape.point) {
        ++scale;
      }
    } else {
      break;
    }
    ++i;
  }
  if (!anyDigit) return {};
  std::int64_t exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    shape.exponent = true;
    ++i;
    skipBlanks();
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    for (;;) {
      skipBlanks();
      if (i >= n || !isDigit(text[i])) break;
      exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentCap);
      ++i;
    }
    if (negativeExponent) exponent = -exponent;
  }
  Double value;
  if (!digits.empty()) {
    std::uint64_t whole = 0;
    for (const char digit : digits) whole = whole * 10 + static_cast<unsigned>(digit - '0');
    shape.magnitude = scale == 0 ? whole : UINT64_MAX;  // else digits dropped, or a point
    value = decimalToDouble(whole, scale + exponent);
    if (!value.isFinite()) failRun("Overflow");
    if (shape.negative) value = value.negated();
  }
  if (checkTypeMark(text, i, shape)) ++i;
  return {value, i};
}

}  // namespace

Double numberValue(std::string_view text) { return readNumber(text).value; }

NumberReading readNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '&') return radixValue(text, i);
  return decimalValue(text, i);
}

}  // namespace ditdahs
