// What the hosted programs say of themselves: --help and --version.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ditdahs {

// The program's name, the version (kVersion) and the licence, for --version.
std::string versionText(std::string_view program);

// The usage of ditdahs, for --help.
std::string_view usageText();

// The text to print when the whole command line of program is one argument
// "--help" (usage) or "--version", exactly; any other command line is the
// program's own.
std::optional<std::string> informationFor(std::string_view program, std::string_view usage,
                                          const std::vector<std::string>& arguments);

}  // namespace ditdahs
