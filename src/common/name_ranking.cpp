#include "common/name_ranking.h"

#include "common/text.h"

namespace ditdahs {

std::optional<std::size_t> firstRanked(std::string_view wanted,
                                       std::span<const NameCandidate> candidates,
                                       bool ordinaryFirst) {
  // Whether a comes before b.
  auto before = [&](const NameCandidate& a, const NameCandidate& b) {
    if (ordinaryFirst && a.ordinary != b.ordinary) return a.ordinary;
    return a.name < b.name;
  };
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!sameIgnoringAsciiCase(candidates[i].name, wanted)) continue;
    if (!best || before(candidates[i], candidates[*best])) best = i;
  }
  return best;
}

}  // namespace ditdahs
