// The entry of DITDAHS.COM, called by the runtime's start code.
#include "host/dos/dos_host.h"
#include "run/request.h"
#include "run/run.h"

int dosMain() {
  ditdahs::DosHost host;
  if (ditdahs::requestOf(host.commandTail(), ditdahs::CommandLine::dos) ==
      ditdahs::Request::usage) {
    host.writeOutput(ditdahs::usageText(ditdahs::CommandLine::dos));
    return ditdahs::kExitSuccess;
  }
  return ditdahs::runProgram(host);
}
