// ditdahs: the page utility on Linux.
#include <algorithm>
#include <clocale>
#include <cstring>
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
  // The command line is read in the locale's character set: an ASCII one
  // reads the same in every locale, and a run with one needs no locale.
  if (std::any_of(argv + 1, argv + argc, [](const char* argument) {
        return std::any_of(argument, argument + std::strlen(argument),
                           [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
      })) {
    std::setlocale(LC_CTYPE, "");
  }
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
