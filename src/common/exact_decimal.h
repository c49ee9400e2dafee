// Exact conversions between decimal and binary numbers, by integer arithmetic
// alone, so that every build rounds them alike and none needs a library's.
#pragma once

#include <cstdint>

namespace ditdahs {

// The double nearest to digits times ten to the power exponent, a tie going
// to the even one; infinity beyond the double range.
double decimalToDouble(std::uint64_t digits, std::int64_t exponent);

// The leading decimal digits of a positive finite double's exact value.
struct DecimalDigits {
  char digits[20];  // count digits, the first not 0
  int count = 0;
  int power = 0;  // of ten, of the first digit
};

// The first count (1 to 19) significant digits of x's exact value, rounded
// half away from zero.
DecimalDigits roundedDigits(double x, int count);

}  // namespace ditdahs
