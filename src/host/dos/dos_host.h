// The DOS host: the program on DOS itself, through the DOS services (INT 21h)
// and the BIOS's video services (INT 10h).
#pragma once

#include <cstdint>

#include "common/host.h"
#include "host/dos/dos_file.h"
#include "host/dos/interrupts.h"
#include "host/dos/runtime.h"

namespace ditdahs {

namespace dos {
// The value of an environment variable of this process; nothing when it is
// not set.
std::optional<std::string> environmentVariable(std::string_view name);
}  // namespace dos

class DosHost : public Host {
 public:
  DosHost();
  ~DosHost() override;
  DosHost(const DosHost&) = delete;
  DosHost& operator=(const DosHost&) = delete;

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
  std::vector<std::string> arguments() override { return {}; }
  std::optional<std::string> environment(std::string_view name) override;
  DosName currentDirectory() override;

  SearchOutcome findOrdinaryFile(const DosName& name) override;
  std::unique_ptr<Place> placeOf(const DosName& name) override;
  // DOS has no names but its own: a path is a DOS name as written.
  std::unique_ptr<Place> placeOfPath(std::string_view path) override;
  std::unique_ptr<InputFile> openForReading(const Place& place) override;
  std::unique_ptr<ReplacementFile> replaceFile(std::unique_ptr<Place> place,
                                               std::string_view mark) override;

  // A drive's current folder as DOS gave it: the drive (1 for A:, 0 for
  // none asked yet) and the folder, without the drive and the leading
  // backslash.
  struct Folder {
    std::uint8_t drive = 0;
    std::string path;
  };

 private:
  // The screen as the BIOS keeps it, and where its text lies in memory.
  struct Screen {
    std::uint8_t page = 0;
    std::uint8_t rows = 25;
    std::uint8_t columns = 80;
    std::uint8_t row = 0;
    std::uint8_t column = 0;  // may stand just past the last column
    dos::Vector text;         // segment 0: not a text mode the program knows, drawn by the BIOS
  };
  // The name DOS is to take for name, checked as every lookup checks it.
  std::string checkedName(const DosName& name);
  void placeCursor();
  void scrollUp(std::uint8_t lines);

  // The last reading of the clock, as DOS gave it.
  struct Clock {
    bool known = false;
    std::uint32_t date = 0;  // AH=2Ah's CX and DX
    std::uint32_t time = 0;  // AH=2Ch's
  };

  Screen screen_;
  Clock clock_;
  Folder currentFolder_;  // of the current drive, once asked for
  bool breakOff_ = false;
  std::uint8_t savedBreak_ = 0;
  dos::Vector savedBreakHandler_;
  dos::Cleanup breakCleanup_;            // puts break checking back however the run ends
  std::uint8_t transferArea_[128] = {};  // where a directory search puts what it found
  dos::DriveMap drives_;                 // back as it was when the host goes
};

}  // namespace ditdahs
