// Code page 437 as a terminal that speaks UTF-8 draws it.
#pragma once

#include <string>
#include <string_view>

namespace ditdahs {

// The UTF-8 form of the glyph that a DOS text screen draws for byte, control
// bytes included (0x01 is a smiling face, 0x1B a left arrow).
std::string_view cp437Glyph(unsigned char byte);

// Text in the character set of the locale (LC_CTYPE) as code page 437 bytes,
// as a board hands a name over: each character taken back through the
// glyphs of cp437Glyph to its byte, 80h to FFh (ASCII stays ASCII), and one
// that code page 437 lacks as "?"; a character drawn at a control byte (the
// smiling face of 01h) is one of those, so that no control byte comes of a
// character. In an ASCII locale (C, POSIX), and where text is not valid in
// the locale's character set (a name already in code page 437), the bytes
// are taken as they are.
std::string cp437FromLocale(std::string_view text);

}  // namespace ditdahs
