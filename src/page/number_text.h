// Numbers on the page's command lines.
#pragma once

#include <string>

#include "common/binary_number.h"

namespace ditdahs {

// A Single written as text: a blank (zero and positive values) or "-", then
// at most 7 significant digits of its exact value, a half rounded away from
// zero, trailing zeros dropped. Fixed form (500, 440.5, .5) unless the digits
// stand beyond 10^7 or below 10^-7: then 1E+07, 1.5E-07.
std::string numberText(Single x);

}  // namespace ditdahs
