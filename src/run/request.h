// What a command line asks of ditdahs: a page, as RemoteAccess asks for one,
// or, when it is nothing else, the program's usage or its version.
#pragma once

#include <string_view>

namespace ditdahs {

enum class Request { page, usage, version };

// How the command line reaches the program: as DOS's command tail, or as
// arguments (Linux), where the usual words of that system count too.
enum class CommandLine { dos, arguments };

// The request of a whole command line, blanks around it left out: "/?", as
// DOS programs take it, asks for the usage on every build; as arguments,
// "-h" and "--help" ask for it as well and "--version" for the version.
// Anything else, these words among other text too, asks for a page.
Request requestOf(std::string_view tail, CommandLine commandLine);

}  // namespace ditdahs
