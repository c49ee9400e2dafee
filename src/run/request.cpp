#include "run/request.h"

namespace ditdahs {
namespace {

struct RequestWord {
  std::string_view word;
  Request request;
  bool onDos;
};

constexpr RequestWord kRequestWords[] = {
    {"/?", Request::usage, true},
    {"-h", Request::usage, false},
    {"--help", Request::usage, false},
    {"--version", Request::version, false},
};

// The options, which every build takes alike.
constexpr std::string_view kOptions =
    "Writes PAGE.RA in the current directory: the page sound RemoteAccess plays\n"
    "when a caller pages the sysop, keying the caller's name in Morse code.\n"
    "\n"
    "  /N= or -N=  the name to key, up to the next \"/\"       (default UNKNOWN)\n"
    "  /S= or -S=  speed in words per minute, 5 to 50       (default 15,\n"
    "              also when one is given out of range)\n"
    "  /P= or -P=  tone in hertz, 45 to 4050                (default 500,\n"
    "              2000 when one is given out of range)\n"
    "\n"
    "Only \"/\" ends a value, so a dash form takes in the options after it, and\n"
    "an option before it takes it in: -N=John Doe -S=20 -P=800 pages the name\n"
    "\"JOHN DOE -S=20 -P=800\". Write every option with its slash; a dash form is\n"
    "safe only before every slash option (-P=800 /N=John Doe /S=20).\n"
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
    "\n";

constexpr std::string_view kLinuxUsage =
    "Usage: ditdahs [/N=name] [/S=speed] [/P=tone]\n"
    "       ditdahs /? | -h | --help | --version\n"
    "\n";

constexpr std::string_view kLinuxEnd =
    "  /?, -h, --help  this text, writing no page\n"
    "  --version       the version and the licence\n"
    "  (each only when it is the whole command line)\n"
    "\n"
    "See ditdahs(1).\n";

constexpr std::string_view kDosUsage =
    "Usage: DITDAHS [/N=name] [/S=speed] [/P=tone]\n"
    "       DITDAHS /?\n"
    "\n";

constexpr std::string_view kDosEnd =
    "  /?  this text, writing no page (only when it is the whole command line)\n"
    "\n"
    "See DITDAHS.TXT.\n";

}  // namespace

Request requestOf(std::string_view tail, CommandLine commandLine) {
  while (tail.starts_with(' ')) tail.remove_prefix(1);
  while (tail.ends_with(' ')) tail.remove_suffix(1);
  for (const RequestWord& each : kRequestWords) {
    if (each.word == tail && (each.onDos || commandLine == CommandLine::arguments)) {
      return each.request;
    }
  }
  return Request::page;
}

std::string usageText(CommandLine commandLine) {
  const bool dos = commandLine == CommandLine::dos;
  std::string text;
  for (const std::string_view part :
       {dos ? kDosUsage : kLinuxUsage, kOptions, dos ? kDosEnd : kLinuxEnd}) {
    for (const char c : part) {
      if (c == '\n' && dos) text += '\r';
      text += c;
    }
  }
  return text;
}

}  // namespace ditdahs
