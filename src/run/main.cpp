#include "host/posix/posix_host.h"
#include "run/run.h"

int main(int argc, char** argv) {
  ditdahs::PosixHost host(argc, argv);
  return ditdahs::runProgram(host);
}
