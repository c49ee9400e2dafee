#include "page/morse.h"

#include <array>
#include <cstdint>
#include <utility>

namespace ditdahs {
namespace {

constexpr std::string_view kUnknown = "SSLLSSP";  // the question mark

constexpr std::array<std::pair<char, std::string_view>, kMorseEntries> kMorseTable = {{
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

// Each byte's entry: the question mark's for a character the table lacks.
constexpr std::array<std::uint8_t, 256> entryByCharacter() {
  std::uint8_t unknown = 0;
  while (kMorseTable[unknown].first != '?') ++unknown;
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = unknown;
  for (std::uint8_t entry = 0; entry < kMorseTable.size(); ++entry) {
    table[static_cast<unsigned char>(kMorseTable[entry].first)] = entry;
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kEntryByCharacter = entryByCharacter();

}  // namespace

std::size_t morseEntry(char ch) { return kEntryByCharacter[static_cast<unsigned char>(ch)]; }

std::string_view elementsFor(char ch) { return kMorseTable[morseEntry(ch)].second; }

char characterFor(std::string_view elements) {
  for (const auto& [ch, entry] : kMorseTable) {
    if (entry == elements) return ch;
  }
  return '\0';
}

}  // namespace ditdahs
