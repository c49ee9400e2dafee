// The entry of DITDAHS.COM, called by the runtime's start code.
#include "host/dos/dos_host.h"
#include "run/request.h"
#include "run/run.h"

namespace {

// The usage, short as DOS programs keep theirs: DITDAHS.TXT says the rest.
constexpr std::string_view kUsage =
    "Usage: DITDAHS /N=name [/S=speed] [/P=tone]\r\n"
    "Writes PAGE.RA here, keying the name in Morse code: /S= 5 to 50 words a\r\n"
    "minute (15), /P= 45 to 4050 Hz (500). /? alone: this. See DITDAHS.TXT.\r\n";

}  // namespace

int dosMain() {
  ditdahs::DosHost host;
  if (ditdahs::requestOf(host.commandTail(), ditdahs::CommandLine::dos) ==
      ditdahs::Request::usage) {
    host.writeOutput(kUsage);
    return ditdahs::kExitSuccess;
  }
  return ditdahs::runProgram(host);
}
