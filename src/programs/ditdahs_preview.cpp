// ditdahs-preview: a page heard and read back before a caller hears it.
#include "host/posix/posix_host.h"
#include "preview/preview.h"
#include "programs/information.h"

int main(int argc, char** argv) {
  ditdahs::PosixHost host(argc, argv);
  if (const auto information =
          ditdahs::informationFor("ditdahs-preview", ditdahs::previewUsage(), host.arguments())) {
    host.writeOutput(*information);
    return ditdahs::kPreviewOk;
  }
  return ditdahs::runPreview(host);
}
