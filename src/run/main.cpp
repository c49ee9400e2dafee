#include "host/posix/posix_host.h"
#include "run/information.h"
#include "run/run.h"

int main(int argc, char** argv) {
  ditdahs::PosixHost host(argc, argv);
  if (const auto information = ditdahs::informationFor(host.arguments())) {
    host.writeOutput(*information);
    return ditdahs::kExitSuccess;
  }
  return ditdahs::runProgram(host);
}
