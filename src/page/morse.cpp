#include "page/morse.h"

#include <array>
#include <utility>

namespace ditdahs {
namespace {

constexpr std::string_view kUnknown = "SSLLSSP";  // the question mark

constexpr std::array<std::pair<char, std::string_view>, 41> kMorseTable = {{
    {'A', "SLP"},    {'B', "LSSSP"},    {'C', "LSLSP"},   {'D', "LSSP"},    {'E', "SP"},
    {'F', "SSLSP"},  {'G', "LLSP"},     {'H', "SSSSP"},   {'I', "SSP"},     {'J', "SLLLP"},
    {'K', "LSLP"},   {'L', "SLSSP"},    {'M', "LLP"},     {'N', "LSP"},     {'O', "LLLP"},
    {'P', "SLLSP"},  {'Q', "LLSLP"},    {'R', "SLSP"},    {'S', "SSSP"},    {'T', "LP"},
    {'U', "SSLP"},   {'V', "SSSLP"},    {'W', "SLLP"},    {'X', "LSSLP"},   {'Y', "LSLLP"},
    {'Z', "LLSSP"},  {'\'', "SLLLLSP"}, {'.', "SLSLSLP"}, {',', "LLSSLLP"}, {'?', kUnknown},
    {' ', "PP"},     {'1', "SLLLLP"},   {'2', "SSLLLP"},  {'3', "SSSLLP"},  {'4', "SSSSLP"},
    {'5', "SSSSSP"}, {'6', "LSSSSP"},   {'7', "LLSSSP"},  {'8', "LLLSSP"},  {'9', "LLLLSP"},
    {'0', "LLLLLP"},
}};

constexpr std::array<std::string_view, 256> byCharacter() {
  std::array<std::string_view, 256> table{};
  for (auto& entry : table) entry = kUnknown;
  for (const auto& [ch, elements] : kMorseTable) table[static_cast<unsigned char>(ch)] = elements;
  return table;
}

constexpr std::array<std::string_view, 256> kByCharacter = byCharacter();

}  // namespace

std::string_view elementsFor(char ch) { return kByCharacter[static_cast<unsigned char>(ch)]; }

char characterFor(std::string_view elements) {
  for (const auto& [ch, entry] : kMorseTable) {
    if (entry == elements) return ch;
  }
  return '\0';
}

}  // namespace ditdahs
