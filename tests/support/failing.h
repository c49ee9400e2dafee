// Whether something fails through the run's failure trap.
#pragma once

#include <optional>
#include <string>

#include "common/failure.h"

namespace ditdahs::testing {

// The cause when body fails; nothing when it runs to its end.
template <typename Body>
std::optional<std::string> failureOf(Body&& body) {
  std::string cause;
  auto run = [&] { body(); };
  if (runTrapped(run, cause)) return std::nullopt;
  return cause;
}

}  // namespace ditdahs::testing
