// Exact conversions between decimal and binary numbers, by integer arithmetic
// alone, so that every build rounds them alike and none needs a library's.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/binary_number.h"

namespace ditdahs {

// The Double nearest to digits times ten to the power exponent, a tie going
// to the even one; infinity beyond the largest Double.
Double decimalToDouble(std::uint64_t digits, std::int64_t exponent);

// The same for any number of decimal digits ('0' to '9', the most significant
// first): the digits as one whole number times ten to the power exponent.
Double decimalToDouble(std::string_view digits, std::int64_t exponent);

// Seven significant digits of a positive number's exact value, a half
// rounded away from zero: digits times 10 to the power (power - 6).
struct SevenDigits {
  std::uint32_t digits = 0;  // from 10^6 up to 10^7 - 1
  int power = 0;             // of ten, of the first digit
};

// For significand (not 0) times 2 to the power exponent, as a Single's parts
// give it (significand below 2^24, exponent from -149 to 104).
SevenDigits sevenDigits(std::uint32_t significand, int exponent);

}  // namespace ditdahs
