// The operating system behind one interface: console, clock, process and
// files. The program proper talks only to this; PosixHost and DosHost are the
// real ones, MemoryHost the one the tests drive. Each method says what it
// does when what it looks for is absent and when the system fails it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/dos_name.h"
#include "common/failure.h"

namespace ditdahs {

// A path as this host's own calls take it, exactly as given.
class HostPath {
 public:
  HostPath() = default;
  explicit HostPath(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  bool operator==(const HostPath&) const = default;

 private:
  std::string text_;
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

// What a search for an ordinary file came to. Not found includes a search the
// system refused and a folder on the way that is not there or is not a
// folder; problem then says why, for the sysop.
struct SearchOutcome {
  bool found = false;
  HostPath path;
  std::string problem;
};

// A file open for reading.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // The next bytes of the file, as many as the host reads at once; none at
  // its end. They stay valid until the next call.
  virtual std::string_view read() = 0;
  virtual void close() = 0;
  // Whether path names this very file, under this name or another, through
  // links or not. False when nothing is there; fails through failRun when the
  // system cannot say.
  virtual bool sameFileAs(const HostPath& path) = 0;
};

// New contents for a file, replacing it whole or not at all. Until commit()
// nothing of them is visible and the old file keeps its bytes; destroyed
// uncommitted, they are thrown away and leave nothing behind.
class ReplacementFile {
 public:
  virtual ~ReplacementFile() = default;
  // Sets aside room for the bytes about to be written, so that a disk too
  // full for them fails at once; a file system that cannot is no failure.
  virtual void reserve(std::size_t bytes) = 0;
  virtual void write(std::string_view bytes) = 0;
  // Puts the new contents in the old file's place, durably: after a crash the
  // file holds either its old contents or all of the new ones.
  virtual void commit() = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Console. Nothing here fails: report output that cannot be written is
  // dropped so that the run goes on.
  virtual bool outputIsTerminal() = 0;
  virtual bool inputIsTerminal() = 0;
  virtual void clearScreen() = 0;
  // When standard output is the terminal: every byte drawn at the cursor as
  // its code page 437 glyph (control bytes too), the cursor moved to the start
  // of the next line, the bell sounded.
  virtual void drawGlyphs(std::string_view glyphs) = 0;
  virtual void newLine() = 0;
  virtual void bell() = 0;
  // Standard output, byte for byte.
  virtual void writeOutput(std::string_view bytes) = 0;
  // To standard error, never failing either.
  virtual void writeError(std::string_view bytes) = 0;
  virtual void waitForKey() = 0;
  // Off: interrupt keys are ignored until it is switched on again.
  virtual void setBreakChecking(bool on) = 0;

  // Clock.
  virtual ClockReading readClock() = 0;

  // Process. The command tail is the text after the program's name; a host
  // whose command line arrives as arguments joins them by single blanks.
  virtual std::string commandTail() = 0;
  virtual std::vector<std::string> arguments() = 0;
  // Nothing for a variable that is not set.
  virtual std::optional<std::string> environment(std::string_view name) = 0;
  // The current drive and folder, its names as the host has them; fails
  // through failRun when the system cannot say.
  virtual DosName currentDirectory() = 0;

  // Files. Every failure of a file operation goes through failRun, with a
  // cause that names the file and the system's reason.
  //
  // Relative names are taken from the current folder. Each name that exists
  // as written is taken so; one that does not may be matched in another
  // letter case, the host's way.
  //
  // findOrdinaryFile: found only for an ordinary file (not a directory, a
  // device or a hidden file). Absent, or a search the system refused: not
  // found, with problem saying why when it was refused. Fails for a name
  // that is malformed on this host (a drive that does not exist, a character
  // a name may not hold, a name too long).
  virtual SearchOutcome findOrdinaryFile(const DosName& name) = 0;
  // The host path a DOS name stands for, whether or not anything is there;
  // fails for a malformed name, as findOrdinaryFile does.
  virtual HostPath hostPathOf(const DosName& name) = 0;
  // An existing ordinary file, never created; fails when it is absent or
  // cannot be opened.
  virtual std::unique_ptr<InputFile> openForReading(const HostPath& path) = 0;
  // A new file or new contents for an old one. Fails before anything is
  // written when the file may not be replaced: a directory, a read-only file,
  // one this user may not write.
  virtual std::unique_ptr<ReplacementFile> replaceFile(const HostPath& path) = 0;
};

}  // namespace ditdahs
