#include "programs/information.h"

#include "common/version.h"

namespace ditdahs {

std::string versionText(std::string_view program) {
  return std::string(program) + " " + kVersion +
         "\n"
         "Copyright (c) 2026 The DITDAHS developers.\n"
         "MIT License: free to use, change and pass on; no warranty.\n";
}

std::string_view usageText() {
  return "Usage: ditdahs [/N=name] [/S=speed] [/P=tone]\n"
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
         "A speed or tone is the number its value begins with; a value that begins\n"
         "with none is 0, and so out of range: /P=LOUD is 2000.\n"
         "\n"
         "RA names the RemoteAccess system directory, which holds VIP.CTL; callers\n"
         "listed there get \" VIP \" keyed before their name. Without RA the current\n"
         "directory is used.\n"
         "\n"
         "Exit status: 0 the page was written, 1 a step failed (the old PAGE.RA is\n"
         "untouched), 255 a failure outside the report.\n"
         "\n"
         "See ditdahs(1).\n";
}

std::optional<std::string> informationFor(std::string_view program, std::string_view usage,
                                          const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) return std::nullopt;
  if (arguments[0] == "--help") return std::string(usage);
  if (arguments[0] == "--version") return versionText(program);
  return std::nullopt;
}

}  // namespace ditdahs
