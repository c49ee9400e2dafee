#include "host/posix/cp437.h"

#include <langinfo.h>

#include <array>
#include <cstring>
#include <cwchar>

namespace ditdahs {
namespace {

constexpr std::array<std::string_view, 256> kGlyphs = {
    " ", "☺", "☻",  "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪", "♫", "☼",  // 0x00
    "►", "◄", "↕",  "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟",  "↔", "▲", "▼",  // 0x10
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",",  "-", ".", "/",  // 0x20
    "0", "1", "2",  "3", "4", "5", "6", "7", "8", "9", ":", ";", "<",  "=", ">", "?",  // 0x30
    "@", "A", "B",  "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",  "M", "N", "O",  // 0x40
    "P", "Q", "R",  "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 0x50
    "`", "a", "b",  "c", "d", "e", "f", "g", "h", "i", "j", "k", "l",  "m", "n", "o",  // 0x60
    "p", "q", "r",  "s", "t", "u", "v", "w", "x", "y", "z", "{", "|",  "}", "~", "⌂",  // 0x70
    "Ç", "ü", "é",  "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î",  "ì", "Ä", "Å",  // 0x80
    "É", "æ", "Æ",  "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£",  "¥", "₧", "ƒ",  // 0x90
    "á", "í", "ó",  "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼",  "¡", "«", "»",  // 0xA0
    "░", "▒", "▓",  "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝",  "╜", "╛", "┐",  // 0xB0
    "└", "┴", "┬",  "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠",  "═", "╬", "╧",  // 0xC0
    "╨", "╤", "╥",  "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄",  "▌", "▐", "▀",  // 0xD0
    "α", "ß", "Γ",  "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞",  "φ", "ε", "∩",  // 0xE0
    "≡", "±", "≥",  "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ",  "²", "■", " ",  // 0xF0
};

// The UTF-8 form of a character, as the glyphs are written.
std::string utf8Of(char32_t c) {
  std::string bytes;
  const auto put = [&bytes](char32_t value) { bytes += static_cast<char>(value); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | c >> 6);
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | c >> 12);
    put(0x80 | (c >> 6 & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | c >> 18);
    put(0x80 | (c >> 12 & 0x3F));
    put(0x80 | (c >> 6 & 0x3F));
    put(0x80 | (c & 0x3F));
  }
  return bytes;
}

// The byte from 80h to FFh whose glyph c is, or "?".
char cp437ByteOf(char32_t c) {
  const std::string glyph = utf8Of(c);
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    if (kGlyphs[byte] == glyph) return static_cast<char>(byte);
  }
  return '?';
}

bool ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string_view cp437Glyph(unsigned char byte) { return kGlyphs[byte]; }

std::string cp437FromLocale(std::string_view text) {
  if (ascii(text) || std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0) {
    return std::string(text);
  }
  std::string bytes;
  std::mbstate_t state{};
  for (std::string_view rest = text; !rest.empty();) {
    wchar_t c = 0;
    const std::size_t taken = std::mbrtowc(&c, rest.data(), rest.size(), &state);
    // Not a character of the locale's (or cut short): the text is not in
    // its character set.
    if (taken == static_cast<std::size_t>(-1) || taken == static_cast<std::size_t>(-2)) {
      return std::string(text);
    }
    const auto character = static_cast<char32_t>(c);
    bytes += character < 0x80 ? static_cast<char>(character) : cp437ByteOf(character);
    rest.remove_prefix(taken == 0 ? 1 : taken);  // a NUL takes one byte
  }
  return bytes;
}

}  // namespace ditdahs
