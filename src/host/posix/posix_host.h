// The real host: a POSIX process with its terminal, clock and file system.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <string>
#include <vector>

#include "common/host.h"
#include "host/posix/posix_walk.h"

namespace ditdahs {

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed (or, where
// there is none, a descriptor nothing can be written to), so that they stay
// taken; every file the host opens is kept above them besides.
void openMissingStandardDescriptors();

// The last resort of a program on this system, for a failure outside all its
// own handling: memory that runs out while the host is made, anything thrown
// that nothing caught, also when it reached std::terminate. Writes one line to
// standard error, the program's name and the cause, taking no memory to do
// so, and ends the process with status at once: no abort, so no core file.
[[noreturn]] void endOutsideTheReport(const char* program, int status) noexcept;

// Grows the stack now by more than a run needs of it, while there is room: a
// stack that has to grow later, under an address-space limit, cannot, and the
// run would end in a fault. Where even now it cannot, ends the process with
// status and the line "program: Not enough memory", as endOutsideTheReport.
void reserveStack(const char* program, int status);

class PosixHost : public Host {
 public:
  // Opens the missing standard descriptors first.
  PosixHost(int argc, char** argv);
  ~PosixHost() override;
  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;

  bool outputIsTerminal() override;
  bool inputIsTerminal() override;
  void clearScreen() override;
  void drawGlyphs(std::string_view glyphs) override;
  void newLine() override;
  void bell() override;
  void writeOutput(std::string_view bytes) override;
  void writeError(std::string_view bytes) override;
  void waitForKey() override;
  void setBreakChecking(bool on) override;

  ClockReading readClock() override;

  std::string commandTail() override;
  std::vector<std::string> arguments() override;
  std::optional<std::string> environment(std::string_view name) override;
  DosName currentDirectory() override;

  SearchOutcome findOrdinaryFile(const DosName& name) override;
  HostPath hostPathOf(const DosName& name) override;
  std::unique_ptr<InputFile> openForReading(const HostPath& path) override;
  std::unique_ptr<ReplacementFile> replaceFile(const HostPath& path) override;

 private:
  // The names of name from the root; fails for a name this system cannot
  // have: one with a drive letter, or one too long.
  std::vector<std::string> namesOf(const DosName& name);
  // The walk to what name stands for, its names found the DOS way.
  posix::WalkEnd walk(const DosName& name);

  std::vector<std::string> arguments_;
  mode_t umask_;
  bool breakOff_ = false;
  std::array<struct sigaction, 4> savedActions_{};
};

}  // namespace ditdahs
