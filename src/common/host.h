// The operating system behind four small interfaces: the console, the clock,
// the process and the files. The program proper talks only to these; a host
// bundles them (PosixHost and DosHost are the real ones, MemoryHost the one
// the tests drive), and each stage takes just the ones it uses. Each method
// says what it does when what it looks for is absent and when the system
// fails it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_name.h"
#include "common/failure.h"

namespace ditdahs {

// The screen and the standard streams. Nothing here fails: report output that
// cannot be written is dropped so that the run goes on.
class Console {
 public:
  virtual ~Console() = default;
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

class Clock {
 public:
  virtual ~Clock() = default;
  // Fails through failRun when the system cannot say.
  virtual ClockReading readClock() = 0;
};

// What the process was started with.
class Process {
 public:
  virtual ~Process() = default;
  // The text after the program's name; a host whose command line arrives as
  // arguments joins them by single blanks.
  virtual std::string commandTail() = 0;
  virtual std::vector<std::string> arguments() = 0;
  // Nothing for a variable that is not set.
  virtual std::optional<std::string> environment(std::string_view name) = 0;
};

// Where a lookup of a name came to: the folder that holds it, held by the
// host as long as the place lives (on DOS, which holds no folders, the
// checked name), the name in that folder, and what was there. A place is
// used by the host that made it, and lets go of what it holds when it goes:
// nothing is looked up again by its text.
class Place {
 public:
  virtual ~Place() = default;
  // The path as a message shows it.
  virtual const std::string& shown() const = 0;
};

// What a search for an ordinary file came to. Not found includes a search the
// system refused and a folder on the way that is not there or is not a
// folder; problem then says why, for the sysop. The place is there whenever
// the file was found.
struct SearchOutcome {
  bool found = false;
  std::unique_ptr<Place> place;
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
  // Whether what stands at place is this very file, under its name or
  // another, through links or not. False when nothing is there; fails
  // through failRun when the system cannot say.
  virtual bool sameFileAs(const Place& place) = 0;
};

// What became of new contents once they had taken the file's name: they
// hold it in every case. problem, when there is one, is what failed after
// that, naming the file and the system's reason; the caller words what it
// means for its own file.
struct Committed {
  std::string problem;
  bool mayNotSurviveACrash = false;  // the folder could not be put on the disk
  bool oldContentsLeft = false;      // the old contents stay beside, under a name of their own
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
  // The next bytes, as few or as many as the caller has: the host gathers
  // them into writes of the size its system takes best, so that a caller
  // writes its lines as they come and buffers nothing of its own.
  virtual void write(std::string_view bytes) = 0;
  // Puts the new contents in the old file's place, durably: after a crash the
  // file holds either its old contents or all of the new ones. Fails through
  // failRun while the new contents do not hold the name (the old file keeps
  // its bytes then); once they do, it says what followed.
  [[nodiscard]] virtual Committed commit() = 0;
};

// The file system. Every failure of a file operation goes through failRun,
// with a cause that names the file and the system's reason.
class Files {
 public:
  virtual ~Files() = default;

  // The current drive and folder, its names as the host has them; fails
  // through failRun when the system cannot say.
  virtual DosName currentDirectory() = 0;

  // Relative names are taken from the current folder. Each name that exists
  // as written is taken so; one that does not may be matched in another
  // letter case, the host's way. A name that is malformed on this host (a
  // drive that does not exist, a character a name may not hold, a name or a
  // path too long) fails, whether or not anything is there.
  //
  // findOrdinaryFile: found only for an ordinary file (not a directory, a
  // device or a hidden file). Absent, or a search the system refused: not
  // found, with problem saying why when it was refused.
  virtual SearchOutcome findOrdinaryFile(const DosName& name) = 0;
  // The place a DOS name stands for, whether or not anything is there. A
  // part of the way that cannot be looked at fails when the place is used.
  virtual std::unique_ptr<Place> placeOf(const DosName& name) = 0;
  // The place a path of this system stands for, its names exactly as given
  // (no other letter case), relative ones from the current folder.
  virtual std::unique_ptr<Place> placeOfPath(std::string_view path) = 0;
  // An existing ordinary file at place, never created; fails when it is
  // absent or cannot be opened. The place may be opened again.
  virtual std::unique_ptr<InputFile> openForReading(const Place& place) = 0;
  // A new file or new contents for an old one at place, which it takes.
  // mark is how the new contents begin, and how no other file does: a host
  // that sweeps what killed runs left takes only a file that begins so (as
  // far as it got) for one of its own. Fails before anything is written
  // when the file may not be replaced: a directory, a read-only file, one
  // this user may not write.
  virtual std::unique_ptr<ReplacementFile> replaceFile(std::unique_ptr<Place> place,
                                                       std::string_view mark) = 0;
};

// What a program runs on: the four, as one host bundles them.
class Host : public Console, public Clock, public Process, public Files {};

}  // namespace ditdahs
