// The one failure a stage can meet, and the trap that catches it. Whatever
// goes wrong (a file that cannot be opened, read or written, a number that
// cannot be read, memory that runs out) ends the stage at once through
// failRun and comes out at the innermost trap, which the run sequence owns.
#pragma once

#include <string>
#include <string_view>

namespace ditdahs {

// Leaves for the innermost trap; cause names what failed, for the sysop.
[[noreturn]] void failRun(std::string_view cause);

// Runs body(context). True when it ran to its end; false when it failed, with
// the failure's cause in cause.
bool runTrapped(void (*body)(void*), void* context, std::string& cause);

template <typename Body>
bool runTrapped(Body& body, std::string& cause) {
  return runTrapped([](void* context) { (*static_cast<Body*>(context))(); }, &body, cause);
}

}  // namespace ditdahs
