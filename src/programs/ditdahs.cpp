// ditdahs: the page utility on Linux.
#include <exception>

#include "host/posix/posix_host.h"
#include "programs/information.h"
#include "run/run.h"

namespace {

// Whatever ends outside the report, however it ends, ends the same way.
[[noreturn]] void endUnhandled() noexcept {
  ditdahs::endOutsideTheReport("ditdahs", ditdahs::kExitUntrapped);
}

}  // namespace

int main(int argc, char** argv) {
  ditdahs::reserveStack("ditdahs", ditdahs::kExitUntrapped);
  std::set_terminate(endUnhandled);
  try {
    ditdahs::PosixHost host(argc, argv);
    if (const auto information =
            ditdahs::informationFor("ditdahs", ditdahs::usageText(), host.commandTail())) {
      host.writeOutput(*information);
      return ditdahs::kExitSuccess;
    }
    return ditdahs::runProgram(host);
  } catch (...) {
    endUnhandled();
  }
}
