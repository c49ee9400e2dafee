#include "common/text.h"

#include <algorithm>

namespace ditdahs {

std::string upperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = upperAscii(c);
  return upper;
}

std::vector<std::string_view> splitAt(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find_first_of(separators), text.size());
    if (end != 0) pieces.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return pieces;
}

void trimTrailingSpaces(std::string& text) {
  const auto last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
}

char* putDecimal(char* to, std::uint32_t value, std::size_t digits) {
  char reversed[10];
  std::size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (; digits > count; --digits) *to++ = '0';
  while (count > 0) *to++ = reversed[--count];
  return to;
}

std::string decimalText(std::uint32_t value, std::size_t digits) {
  std::string text(digits > 10 ? digits : 10, '0');
  text.resize(static_cast<std::size_t>(putDecimal(text.data(), value, digits) - text.data()));
  return text;
}

}  // namespace ditdahs
