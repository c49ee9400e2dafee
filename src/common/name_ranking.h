// Which entry of a folder a name stands for when several match it ignoring
// letter case: the one rule of every host that matches names the DOS way.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace ditdahs {

// An entry of a folder that may be what a name stands for.
struct NameCandidate {
  std::string_view name;
  bool ordinary = false;  // an ordinary file, or a link that may be followed to one
};

// The first of the candidates that match wanted ignoring the letter case of
// a to z (wanted itself among them), or none when none does. When
// ordinaryFirst (the last name of a path), an ordinary file comes before
// anything else; then the lowest in byte order. So a directory "Page.Ra"
// cannot hide a file "page.ra". The names ranked last in a path are
// PAGE.RA and VIP.CTL, in upper case: of the names that match one of them,
// it is itself the lowest, so the name spelt as wanted comes first.
std::optional<std::size_t> firstRanked(std::string_view wanted,
                                       std::span<const NameCandidate> candidates,
                                       bool ordinaryFirst);

}  // namespace ditdahs
