// ditdahs-preview: a page heard and read back before a caller hears it.
#include <exception>

#include "host/posix/posix_host.h"
#include "preview/preview.h"
#include "programs/information.h"

namespace {

// A failure outside the preview's own handling is a failure like any other.
[[noreturn]] void endUnhandled() noexcept {
  ditdahs::endOutsideTheReport("ditdahs-preview", ditdahs::kPreviewFailed);
}

}  // namespace

int main(int argc, char** argv) {
  ditdahs::reserveStack("ditdahs-preview", ditdahs::kPreviewFailed);
  std::set_terminate(endUnhandled);
  try {
    ditdahs::PosixHost host(argc, argv);
    if (const auto information = ditdahs::informationFor("ditdahs-preview", ditdahs::previewUsage(),
                                                         host.commandTail())) {
      host.writeOutput(*information);
      return ditdahs::kPreviewOk;
    }
    return ditdahs::runPreview(host);
  } catch (...) {
    endUnhandled();
  }
}
