// ditdahs: the page utility on Linux.
#include "host/posix/posix_host.h"
#include "programs/information.h"
#include "run/run.h"

int main(int argc, char** argv) {
  ditdahs::PosixHost host(argc, argv);
  if (const auto information =
          ditdahs::informationFor("ditdahs", ditdahs::usageText(), host.arguments())) {
    host.writeOutput(*information);
    return ditdahs::kExitSuccess;
  }
  return ditdahs::runProgram(host);
}
