// Code page 437 as a terminal that speaks UTF-8 draws it.
#pragma once

#include <string_view>

namespace ditdahs {

// The UTF-8 form of the glyph that a DOS text screen draws for byte, control
// bytes included (0x01 is a smiling face, 0x1B a left arrow).
std::string_view cp437Glyph(unsigned char byte);

}  // namespace ditdahs
