// The command tail of a host whose command line arrives as arguments.
#pragma once

#include <string>
#include <vector>

namespace ditdahs {

// The arguments joined by single blanks.
inline std::string joinedArguments(const std::vector<std::string>& arguments) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  return tail;
}

}  // namespace ditdahs
