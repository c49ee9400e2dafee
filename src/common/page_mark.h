// How every page this program writes begins: its first line starts with the
// mark, and only this program writes it there. The page stage writes it and
// hands it to the host with the page's replacement; a host's sweep of its
// leftovers looks for it before it takes a file for a page of its own.
#pragma once

#include <string_view>

namespace ditdahs {

inline constexpr std::string_view kPageMark = ";PAGE.RA file created by DITDAHS ";

}  // namespace ditdahs
