// The entry of DITDAHS.COM, called by the runtime's start code.
#include "host/dos/dos_host.h"
#include "run/request.h"
#include "run/run.h"

namespace {

// The usage, short as DOS programs keep theirs: DITDAHS.TXT says the rest.
constexpr std::string_view kUsage = "Usage: DITDAHS /N=name [/S=speed] [/P=tone]\r\n";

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
