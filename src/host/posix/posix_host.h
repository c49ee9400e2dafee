// The real host: a POSIX process with its terminal, clock and file system.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/host.h"
#include "host/posix/posix_calls.h"
#include "host/posix/posix_walk.h"

namespace ditdahs {

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed (or, where
// there is none, a descriptor nothing can be written to), so that they stay
// taken; every file the host opens is kept above them besides.
void openMissingStandardDescriptors(posix::SystemCalls& calls);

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
  // The host of a program: the process ends with it, so the signals that
  // setBreakChecking ignored need not be put back at the end (a handful of
  // calls less). Opens the missing standard descriptors first.
  PosixHost(int argc, char** argv);
  // A host inside a process that goes on (a test's), each of its system
  // calls made through calls; it puts everything back.
  PosixHost(int argc, char** argv, posix::SystemCalls& calls);
  // Writes what the report left to write.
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
  // Off ignores SIGINT and SIGQUIT (and SIGPIPE and SIGXFSZ, so that a
  // closed output or a full disk is a failed write); on puts back what was
  // there, but in a program's host, whose process ends with the run.
  void setBreakChecking(bool on) override;

  ClockReading readClock() override;

  std::string commandTail() override;
  std::vector<std::string> arguments() override;
  std::optional<std::string> environment(std::string_view name) override;
  DosName currentDirectory() override;

  SearchOutcome findOrdinaryFile(const DosName& name) override;
  std::unique_ptr<Place> placeOf(const DosName& name) override;
  std::unique_ptr<Place> placeOfPath(std::string_view path) override;
  std::unique_ptr<InputFile> openForReading(const Place& place) override;
  std::unique_ptr<ReplacementFile> replaceFile(std::unique_ptr<Place> place,
                                               std::string_view mark) override;

 private:
  PosixHost(int argc, char** argv, posix::SystemCalls& calls, bool endsWithTheRun);
  void writeOut(int fd, std::string_view bytes);
  void flushOutput();
  // The current folder, opened once, and its path (for messages only).
  const posix::WalkStart& here(bool forDosNames);
  // The walk to what name stands for, its names found the DOS way: from the
  // current folder for a relative name, or for one inside the current folder
  // as currentDirectory gave it; else from the root.
  posix::WalkEnd walk(const DosName& name);

  posix::SystemCalls ownCalls_;
  posix::SystemCalls& calls_;
  std::vector<std::string> arguments_;
  mode_t umask_;
  bool breakOff_ = false;
  bool endsWithTheRun_ = false;
  std::array<struct sigaction, 4> savedActions_{};
  std::optional<bool> outputTerminal_;
  std::string output_;  // the report, written at once when it ends
  std::optional<posix::Descriptor> here_;
  posix::WalkStart hereForPaths_;
  posix::WalkStart hereForNames_;
  std::vector<std::string> hereNames_;  // its names from the root
  std::optional<DosName> herePath_;
};

}  // namespace ditdahs
