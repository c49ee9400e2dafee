#include "programs/information.h"

#include "common/version.h"
#include "run/request.h"

namespace ditdahs {

std::string_view usageText() {
  return "Usage: ditdahs [/N=name] [/S=speed] [/P=tone]\n"
         "       ditdahs /? | -h | --help | --version\n"
         "\n"
         "Writes PAGE.RA in the current directory: the page sound RemoteAccess plays\n"
         "when a caller pages the sysop, keying the caller's name in Morse code.\n"
         "\n"
         "  /N= or -N=  the name to key, up to the next \"/\"       (default UNKNOWN)\n"
         "  /S= or -S=  speed in words per minute, 5 to 50       (default 15,\n"
         "              also when one is given out of range)\n"
         "  /P= or -P=  tone in hertz, 45 to 4050                (default 500,\n"
         "              2000 when one is given out of range)\n"
         "\n"
         "Only \"/\" ends a value, so write every option with its slash: a dash form\n"
         "takes in the options after it, and an option before it takes it in.\n"
         "-N=John Doe -S=20 -P=800 pages the name \"JOHN DOE -S=20 -P=800\". A dash\n"
         "form is safe only before every slash option: -P=800 /N=John Doe /S=20.\n"
         "\n"
         "A speed or tone is the number its value begins with; a value that begins\n"
         "with none is 0, and so out of range: /P=LOUD is 2000. Standard error warns\n"
         "of that, of text after a number (/P=800Hz is keyed at 800) and of a command\n"
         "line without /N=; the page is written all the same.\n"
         "\n"
         "RA names the RemoteAccess system directory, which holds VIP.CTL; callers\n"
         "listed there get \" VIP \" keyed before their name. Without RA the current\n"
         "directory is used.\n"
         "\n"
         "Exit status: 0 the page was written, 1 a step failed (the old PAGE.RA is\n"
         "untouched), 255 a failure outside the report.\n"
         "\n"
         "  /?, -h, --help  this text, writing no page\n"
         "  --version       the version and the licence\n"
         "  (each only when it is the whole command line)\n"
         "\n"
         "See ditdahs(1).\n";
}

std::string versionText(std::string_view program) {
  return std::string(program) + " " + kVersion +
         "\n"
         "Copyright (c) 2026 The DITDAHS developers.\n"
         "MIT License: free to use, change and pass on; no warranty.\n";
}

std::optional<std::string> informationFor(std::string_view program, std::string_view usage,
                                          std::string_view commandLine) {
  switch (requestOf(commandLine, CommandLine::arguments)) {
    case Request::usage:
      return std::string(usage);
    case Request::version:
      return versionText(program);
    case Request::page:
      break;
  }
  return std::nullopt;
}

}  // namespace ditdahs
