// What the hosted programs say of themselves: their usage and version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ditdahs {

// The usage of ditdahs.
std::string_view usageText();

// The program's name, the version (kVersion) and the licence, for --version.
std::string versionText(std::string_view program);

// The text to print when the whole command line of program asks for its
// usage or its version (requestOf in run/request.h); any other command line
// is the program's own.
std::optional<std::string> informationFor(std::string_view program, std::string_view usage,
                                          std::string_view commandLine);

}  // namespace ditdahs
