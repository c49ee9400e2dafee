// The operating system behind one interface: console, clock, process and
// files. The program proper talks only to this; PosixHost is the real one,
// MemoryHost the one the tests drive.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ditdahs {

// The one failure a stage can meet. Whatever goes wrong (a file that cannot be
// opened, read or written, a number that cannot be read) is thrown as this and
// caught by the run's failure trap.
class RunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One reading of the system clock: the date and the time of day belong together.
struct ClockReading {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

enum class SearchResult { found, notFound };

// A file open for reading. read() returns 0 at the end of the file.
class InputFile {
 public:
  virtual ~InputFile() = default;
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  virtual void close() = 0;
};

// A file open for writing.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Sets aside room for the bytes about to be written, so that a disk too
  // full for them fails at once; a file system that cannot is no failure.
  virtual void reserve(std::size_t bytes) = 0;
  virtual void write(std::string_view bytes) = 0;
  virtual void close() = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Console. writeOutput never fails: report output that cannot be written is
  // dropped so that the run goes on.
  virtual bool outputIsTerminal() = 0;
  virtual bool inputIsTerminal() = 0;
  virtual void clearScreen() = 0;
  virtual void writeOutput(std::string_view bytes) = 0;
  // To standard error, never failing either.
  virtual void writeError(std::string_view bytes) = 0;
  virtual void waitForKey() = 0;
  // Off: interrupt keys are ignored until it is switched on again.
  virtual void setBreakChecking(bool on) = 0;

  // Clock.
  virtual ClockReading readClock() = 0;

  // Process.
  virtual std::vector<std::string> arguments() = 0;
  virtual std::optional<std::string> environment(std::string_view name) = 0;
  virtual std::string currentDirectory() = 0;

  // Files. Paths given to findOrdinaryFile and prepareReplacement are DOS-style
  // names (either separator, any letter case); the host paths they hand back
  // are what the other calls take.
  //
  // findOrdinaryFile: found only for an ordinary (regular, not hidden) file;
  // throws RunFailure for a path that is malformed on this host.
  virtual SearchResult findOrdinaryFile(std::string_view dosPath, std::string& hostPath) = 0;
  virtual std::unique_ptr<InputFile> openForReading(std::string_view hostPath) = 0;
  // Checks that the named file may be replaced (absent, or an ordinary file
  // that is not read-only and that this user may write) and returns the host
  // path to replace.
  virtual std::string prepareReplacement(std::string_view dosPath) = 0;
  // Creates a new, empty file beside targetPath with the target's permission
  // bits (and owner where allowed), or ordinary ones when it does not exist.
  virtual std::unique_ptr<OutputFile> createTemporary(std::string_view targetPath,
                                                      std::string& temporaryPath) = 0;
  virtual void renameFile(std::string_view from, std::string_view to) = 0;
  virtual void removeFile(std::string_view path) = 0;
};

}  // namespace ditdahs
