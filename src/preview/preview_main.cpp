#include "host/posix/posix_host.h"
#include "preview/preview.h"

int main(int argc, char** argv) {
  ditdahs::PosixHost host(argc, argv);
  return ditdahs::runPreview(host);
}
