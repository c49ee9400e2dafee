// The entry of DITDAHS.COM, called by the runtime's start code.
#include "host/dos/dos_host.h"
#include "run/run.h"

int dosMain() {
  ditdahs::DosHost host;
  return ditdahs::runProgram(host);
}
