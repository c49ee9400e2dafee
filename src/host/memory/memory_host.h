// A host held in memory, for tests: a fixed command line and environment, a
// clock that reads what it is told, files in a map, a screen that records what
// reaches it, and faults on demand.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/host.h"

namespace ditdahs {

enum class FileOperation {
  search,
  openForReading,
  read,
  closeInput,
  replace,
  reserve,
  write,
  commit,
  identify,
};

struct MemoryFile {
  std::string bytes;
  bool directory = false;
  bool hidden = false;
  bool readOnly = false;     // no write permission for anyone
  bool userMayWrite = true;  // write permission for this user
  bool userMayRead = true;   // opening for reading is allowed
};

class MemoryHost : public Host {
 public:
  // What the run sees.
  std::vector<std::string> commandLine;
  std::map<std::string, std::string, std::less<>> variables;
  std::string workingDirectory = "/BBS";
  bool terminalOutput = false;
  bool terminalInput = false;
  std::vector<ClockReading> clockReadings{ClockReading{1994, 3, 14, 21, 7, 45, 0}};
  std::map<std::string, MemoryFile, std::less<>> files;  // by absolute path
  std::size_t readChunk = 7;                             // at most this many bytes per read
  int clockFailsAt = 0;                                  // this reading of the clock (from 1) fails
  // What the next commit meets once the new contents have the name (a
  // folder that cannot be written, say); nothing by default.
  Committed afterCommit;
  // Other names of a file, as a link or a hard link gives it: name -> file.
  std::map<std::string, std::string, std::less<>> otherNames;

  // The occurrence-th call (counting from 1) of operation fails; a refused
  // search finds nothing.
  void failOn(FileOperation operation, int occurrence = 1);
  // The occurrence-th call of operation runs out of memory.
  void exhaustMemoryOn(FileOperation operation, int occurrence = 1);

  // What the run did. The screen is its lines of glyphs, a bell as '\a'
  // where it sounded.
  std::vector<std::string> screen{""};
  std::string output;
  std::string errors;
  int screenClears = 0;
  int keysAwaited = 0;
  bool breakCheckingOn = true;
  std::vector<FileOperation> operations;

  bool outputIsTerminal() override { return terminalOutput; }
  bool inputIsTerminal() override { return terminalInput; }
  void clearScreen() override { ++screenClears; }
  void drawGlyphs(std::string_view glyphs) override { screen.back() += glyphs; }
  void newLine() override { screen.emplace_back(); }
  void bell() override { screen.back() += '\a'; }
  void writeOutput(std::string_view bytes) override { output += bytes; }
  void writeError(std::string_view bytes) override { errors += bytes; }
  void waitForKey() override { ++keysAwaited; }
  void setBreakChecking(bool on) override { breakCheckingOn = on; }

  ClockReading readClock() override;

  std::string commandTail() override;
  std::vector<std::string> arguments() override { return commandLine; }
  std::optional<std::string> environment(std::string_view name) override;
  DosName currentDirectory() override;

  SearchOutcome findOrdinaryFile(const DosName& name) override;
  std::unique_ptr<Place> placeOf(const DosName& name) override;
  std::unique_ptr<Place> placeOfPath(std::string_view path) override;
  std::unique_ptr<InputFile> openForReading(const Place& place) override;
  std::unique_ptr<ReplacementFile> replaceFile(std::unique_ptr<Place> place,
                                               std::string_view mark) override;

  // Records the operation; true when it is due to fail. Runs out of memory
  // when that is due.
  bool refuses(FileOperation operation);
  // Records the operation and fails when it is due to.
  void perform(FileOperation operation);
  bool exists(std::string_view path) const;
  // Whether the place names the file at file (absolute), by its own name or
  // another; fails when identify is due to.
  bool names(const Place& place, const std::string& file);

 private:
  std::string resolve(const DosName& name);
  // A host path from the working directory.
  std::string absolute(std::string_view path) const;

  std::size_t clockIndex_ = 0;
  int clockReads_ = 0;
  std::map<FileOperation, std::vector<int>> faults_;
  std::map<FileOperation, std::vector<int>> memoryFaults_;
  std::map<FileOperation, int> counts_;
  int replacements_ = 0;  // for the temporary files' names
};

}  // namespace ditdahs
