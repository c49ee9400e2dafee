// The Morse table. Elements: "S" a short element (dot), "L" a long one (dash),
// "P" a long pause; every character's elements end in "P".
#pragma once

#include <cstddef>
#include <string_view>

namespace ditdahs {

// How many entries the table has: each character keys one of them.
inline constexpr std::size_t kMorseEntries = 41;

// Which entry ch keys, from 0 up to kMorseEntries: characters that key the
// same elements key the same entry.
std::size_t morseEntry(char ch);

// The elements for ch (already upper case). A character the table lacks
// (a hyphen, a slash, any byte above 0x7F ...) is keyed as the question mark;
// a blank is two long pauses and no tone.
std::string_view elementsFor(char ch);

// The character whose elements these are; none when no table entry has them.
// The question mark's elements read back as "?".
char characterFor(std::string_view elements);

}  // namespace ditdahs
