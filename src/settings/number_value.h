// Reading a number from the start of a text, the way the options are read.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/binary_number.h"

namespace ditdahs {

// The number that text begins with; 0 when it begins with none. Blanks, tabs,
// line feeds and carriage returns are skipped before it and, in decimal form,
// ignored inside it ("4 050" is 4050, "- 5" is -5). Decimal form: a sign,
// digits with one point, then E or D with a sign and exponent digits; the
// first 19 significant digits count. Radix form: &H hexadecimal, &O or & octal,
// 0 to 65535 read as a signed 16-bit number, more as a signed 32-bit one.
// A type mark may follow: ! and # always, % for a whole 16-bit number, & for a
// whole 32-bit one, @ for at most four decimals and no exponent.
// The decimal form is rounded to the nearest Double, a tie to the even one.
// Fails the run through failRun for a number beyond the largest Double, a
// radix number beyond 32 bits, or a type mark whose condition is not met:
// "Overflow" or "Type mismatch", and when the text is an option's value,
// option (the prefix it followed) and the text ("Type mismatch in /S=12.5%").
Double numberValue(std::string_view text, std::string_view option = {});

// The number text begins with, as numberValue reads it, and how many of its
// bytes that takes: the blanks before it, the number and the type mark; 0
// when it begins with none.
struct NumberReading {
  Double value;
  std::size_t length = 0;
};
NumberReading readNumber(std::string_view text, std::string_view option = {});

}  // namespace ditdahs
