#include "host/dos/dos_host.h"

#include "common/failure.h"
#include "common/text.h"
#include "host/dos/dos_file.h"
#include "host/dos/dos_replacement.h"
#include "host/dos/dos_services.h"
#include "host/dos/file_service.h"
#include "host/dos/runtime.h"

// The handlers this program puts in place while it runs: Ctrl-C and
// Ctrl-Break do nothing, and a critical error (a drive not ready) fails the
// call that met it instead of asking "Abort, Retry, Fail?" (the runtime's
// ditdahsFailCriticalError).
asm(R"(
    .text
    .globl ditdahsIgnoreBreak
ditdahsIgnoreBreak:
    iretw
)");

extern "C" void ditdahsIgnoreBreak();

namespace ditdahs {
namespace {

using dos::callDos;
using dos::callWithName;
using dos::currentDrive;
using dos::errorText;
using dos::failDos;
using dos::fileService;
using dos::offsetOf;
using dos::Registers;

constexpr std::size_t kLongestPath = 129;
// The longest current directory DOS hands over (emulators give up to 78
// characters, more than the 64 DOS promises), without its drive and its
// backslashes.
constexpr std::size_t kLongestCurrent = 78;

// A DOS name as DOS takes it: the drive, a backslash from the root (two for
// a network name), the names between backslashes.
std::string dosText(const DosName& name) {
  std::string text;
  if (name.drive() != '\0') text = std::string(1, name.drive()) + ":";
  if (name.network()) text += '\\';
  if (name.rooted()) text += '\\';
  return text + name.namesJoinedBy('\\');
}

// A name DOS can have: no character it does not allow, a colon only after a
// drive letter.
bool validName(std::string_view name) {
  constexpr std::string_view kNotAllowed = "\"*+,;<=>?[]|";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || kNotAllowed.find(static_cast<char>(c)) != std::string_view::npos) return false;
    if (c == ':' && i != 1) return false;
  }
  if (name.size() >= 2 && name[1] == ':') {
    const char drive = upperAscii(name[0]);
    if (drive < 'A' || drive > 'Z') return false;
  }
  return true;
}

// The current directory of a drive (0 the current one, 1 A:), without the
// drive and the leading backslash; fails for a drive that does not exist.
// DOS promises at most 64 characters, emulators write up to 78: there is
// room for any path a DOS call takes, and no more than that is taken.
std::string directoryOf(dos::DriveMap& drives, std::uint8_t drive, const std::string& name) {
  if (const std::uint16_t error = drives.take(drive)) failDos("Cannot search for", name, error);
  char path[129] = {};
  Registers r;
  r.ax = dos::service::kCurrentDirectory;
  r.dx = drive;
  r.si = offsetOf(path);
  fileService(r);
  if (r.carry) failDos("Cannot search for", name, r.ax16());
  if (path[sizeof path - 1] != '\0') failRun("A current directory longer than DOS allows");
  return path;
}

// The length of name with the drive and, for a relative one, its current
// directory in front, as DOS will look for it; fails for a drive that does
// not exist. The current folder of the current drive, once asked for
// (known), is not asked again: the program never changes it.
std::size_t fullLength(dos::DriveMap& drives, const std::string& name,
                       const DosHost::Folder& known) {
  std::uint8_t drive = 0;
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    drive = static_cast<std::uint8_t>(upperAscii(name[0]) - 'A' + 1);
    rest.remove_prefix(2);
  } else {
    drive = known.drive != 0 ? known.drive : static_cast<std::uint8_t>(currentDrive() + 1);
  }
  const std::size_t directory =
      drive == known.drive ? known.path.size() : directoryOf(drives, drive, name).size();
  const bool rooted = !rest.empty() && (rest.front() == '\\' || rest.front() == '/');
  // "C:", then "\", the directory and "\" unless it is the root or the
  // name is rooted.
  return 2 + rest.size() + (rooted ? 0 : 1 + (directory == 0 ? 0 : directory + 1));
}

// DOS's own name for a file, whether or not it is there: the drive, the
// folders and the name, in upper case, as AH=60h gives it (128 bytes).
void canonicalName(const std::string& name, char (&canonical)[128]) {
  Registers r;
  r.ax = dos::service::kCanonicalName;
  r.si = offsetOf(name.c_str());
  r.di = offsetOf(canonical);
  dos::fileService(r);
  if (r.carry) failDos("Cannot look at", name, r.ax16());
  canonical[sizeof canonical - 1] = '\0';
}

// A place of this host: DOS holds no folders, so a place is the name DOS
// takes, checked once.
class DosPlace : public Place {
 public:
  explicit DosPlace(std::string name) : name_(std::move(name)) {}
  const std::string& shown() const override { return name_; }

 private:
  std::string name_;
};

// Every place this host is given is one of its own.
const std::string& nameOf(const Place& place) { return place.shown(); }

class DosInputFile : public InputFile {
 public:
  explicit DosInputFile(const std::string& name) { file_.openForReading(name); }

  std::string_view read() override { return {buffer_, file_.read(buffer_, sizeof buffer_)}; }
  void close() override { file_.close(); }

  // DOS has no links: one file, one canonical name.
  bool sameFileAs(const Place& place) override {
    const std::string& name = nameOf(place);
    std::uint16_t error = 0;
    const dos::Presence there = dos::presence(name.c_str(), error);
    if (there == dos::Presence::absent) return false;
    if (there == dos::Presence::unknown) failDos("Cannot look at", name, error);
    char mine[128];
    char theirs[128];
    canonicalName(file_.name(), mine);
    canonicalName(name, theirs);
    std::size_t i = 0;
    while (mine[i] == theirs[i] && mine[i] != '\0') ++i;
    return mine[i] == theirs[i];
  }

 private:
  dos::File file_;
  // Each DOS read costs a good part of a slow machine's time whatever its
  // size: 4 KB at a time reads a long VIP.CTL in an eighth of the calls of
  // 512-byte ones, and still leaves the heap room for the longest name.
  char buffer_[4096];
};

}  // namespace

DosHost::DosHost() {
  dos::setInterruptVector(
      0x24, {dos::ownSegment(), static_cast<std::uint16_t>(offsetOf(reinterpret_cast<const void*>(
                                    &dos::ditdahsFailCriticalError)))});
  screen_.page = dos::peekByte(0x40, 0x62);
  screen_.columns = dos::peekByte(0x40, 0x4A);
  if (screen_.columns == 0) screen_.columns = 80;
  const std::uint8_t lastRow = dos::peekByte(0x40, 0x84);
  screen_.rows = lastRow == 0 ? 25 : static_cast<std::uint8_t>(lastRow + 1);
  // The text modes of every adapter, on the first page: colour (0 to 3) at
  // B800h, monochrome (7) at B000h, or where a multitasker keeps the
  // program's screen. Any other mode and page is drawn by the BIOS.
  const std::uint8_t mode = dos::peekByte(0x40, 0x49);
  if ((mode <= 3 || mode == 7) && screen_.page == 0) {
    screen_.text = dos::shadowBuffer({static_cast<std::uint16_t>(mode == 7 ? 0xB000 : 0xB800), 0});
  }
  Registers r;
  r.ax = 0x0300;
  r.bx = static_cast<std::uint32_t>(screen_.page) << 8;
  dos::callVideo(r);
  screen_.row = static_cast<std::uint8_t>(r.dx >> 8);
  screen_.column = static_cast<std::uint8_t>(r.dx);
}

DosHost::~DosHost() { setBreakChecking(true); }

// Handle 0 or 1 is the console when DOS says it is a device (bit 7) and the
// console input (bit 0) or output (bit 1).
static bool isConsole(std::uint16_t handle, std::uint16_t bit) {
  Registers r;
  r.ax = dos::service::kDeviceInformation;
  r.bx = handle;
  callDos(r);
  return !r.carry && (r.dx & 0x80) != 0 && (r.dx & bit) != 0;
}

bool DosHost::outputIsTerminal() { return isConsole(1, 0x02); }

bool DosHost::inputIsTerminal() { return isConsole(0, 0x01); }

void DosHost::placeCursor() {
  Registers r;
  r.ax = 0x0200;
  r.bx = static_cast<std::uint32_t>(screen_.page) << 8;
  const std::uint8_t column = screen_.column < screen_.columns
                                  ? screen_.column
                                  : static_cast<std::uint8_t>(screen_.columns - 1);
  r.dx = static_cast<std::uint32_t>(screen_.row) << 8 | column;
  dos::callVideo(r);
}

// The whole screen up by lines, blank ones in light grey on black coming in
// at the bottom; 0 blanks all of it.
void DosHost::scrollUp(std::uint8_t lines) {
  Registers r;
  r.ax = 0x0600u | lines;
  r.bx = 0x0700;
  r.cx = 0;
  r.dx = static_cast<std::uint32_t>(screen_.rows - 1) << 8 | (screen_.columns - 1);
  dos::callVideo(r);
}

void DosHost::clearScreen() {
  scrollUp(0);
  screen_.row = 0;
  screen_.column = 0;
  placeCursor();
}

// Each byte is written with its attribute (light grey on black) where the
// cursor stands, as its glyph, control bytes too; the cursor follows it. In
// a text mode, a run of them goes straight to the screen's memory, a row at
// a time, and the cursor is moved once after it: two BIOS calls a byte
// would cost a slow machine more than the rest of the report. Otherwise
// the BIOS writes each byte (AH=09h, which draws control bytes as glyphs
// too) and moves the cursor.
void DosHost::drawGlyphs(std::string_view glyphs) {
  constexpr std::uint8_t kLightGrey = 0x07;
  while (!glyphs.empty()) {
    if (screen_.column >= screen_.columns) newLine();
    if (screen_.text.segment == 0) {
      Registers r;
      r.ax = 0x0900u | static_cast<unsigned char>(glyphs.front());
      r.bx = static_cast<std::uint32_t>(screen_.page) << 8 | kLightGrey;
      r.cx = 1;
      dos::callVideo(r);
      ++screen_.column;
      glyphs.remove_prefix(1);
      placeCursor();
      continue;
    }
    const std::size_t room = screen_.columns - screen_.column;
    const std::size_t count = glyphs.size() < room ? glyphs.size() : room;
    const auto cell = static_cast<std::uint32_t>(screen_.row * screen_.columns + screen_.column);
    dos::storeGlyphs(
        {screen_.text.segment, static_cast<std::uint16_t>(screen_.text.offset + 2 * cell)},
        glyphs.data(), static_cast<std::uint32_t>(count), kLightGrey);
    screen_.column = static_cast<std::uint8_t>(screen_.column + count);
    glyphs.remove_prefix(count);
    if (glyphs.empty()) placeCursor();
  }
}

void DosHost::newLine() {
  screen_.column = 0;
  if (screen_.row + 1 >= screen_.rows) {
    scrollUp(1);
  } else {
    ++screen_.row;
  }
  placeCursor();
}

void DosHost::bell() {
  Registers r;
  r.ax = 0x0E07;
  r.bx = static_cast<std::uint32_t>(screen_.page) << 8;
  dos::callVideo(r);
}

void DosHost::writeOutput(std::string_view bytes) { dos::writeToHandle(1, bytes); }

// A line on DOS ends in CR LF, on the console as in a file: a line feed
// without a carriage return before it goes out as both, so that the next
// line starts at its first column.
void DosHost::writeError(std::string_view bytes) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n' || (i > 0 && bytes[i - 1] == '\r')) continue;
    dos::writeToHandle(2, bytes.substr(start, i - start));
    dos::writeToHandle(2, "\r\n");
    start = i + 1;
  }
  dos::writeToHandle(2, bytes.substr(start));
}

void DosHost::waitForKey() {
  Registers r;
  r.ax = dos::service::kReadKey;
  callDos(r);
  if (r.al() == 0) {  // an extended key comes as two bytes
    r.ax = dos::service::kReadKey;
    callDos(r);
  }
}

void DosHost::setBreakChecking(bool on) {
  if (on != breakOff_) return;
  Registers r;
  if (!on) {
    r.ax = dos::service::kGetBreak;
    callDos(r);
    savedBreak_ = static_cast<std::uint8_t>(r.dx);
    r = {};
    r.ax = dos::service::kSetBreak;
    r.dx = 0;
    callDos(r);
    savedBreakHandler_ = dos::interruptVector(0x23);
    dos::setInterruptVector(
        0x23,
        {dos::ownSegment(),
         static_cast<std::uint16_t>(offsetOf(reinterpret_cast<const void*>(&ditdahsIgnoreBreak)))});
    breakOff_ = true;
    breakCleanup_.hold([](void* host) { static_cast<DosHost*>(host)->setBreakChecking(true); },
                       this);
    return;
  }
  breakCleanup_.release();
  r.ax = dos::service::kSetBreak;
  r.dx = savedBreak_;
  callDos(r);
  dos::setInterruptVector(0x23, savedBreakHandler_);
  breakOff_ = false;
}

// The date is asked before and after the time: when the two differ,
// midnight passed between them, and the time is asked again. Later readings
// ask the time alone and keep the date while the time of day has not gone
// back, which it does only at midnight.
ClockReading DosHost::readClock() {
  // CX and DX as one number: a later time or date is a larger one.
  auto ask = [](std::uint32_t ax) {
    Registers r;
    r.ax = ax;
    callDos(r);
    return (r.cx & 0xFFFF) << 16 | (r.dx & 0xFFFF);
  };
  std::uint32_t now = 0;
  if (clock_.known) now = ask(dos::service::kTime);
  if (!clock_.known || now < clock_.time) {
    const std::uint32_t date = ask(dos::service::kDate);
    now = ask(dos::service::kTime);
    clock_.date = ask(dos::service::kDate);
    if (clock_.date != date) now = ask(dos::service::kTime);
    clock_.known = true;
  }
  clock_.time = now;
  ClockReading reading;
  reading.year = static_cast<int>(clock_.date >> 16);
  reading.month = static_cast<int>(clock_.date >> 8 & 0xFF);
  reading.day = static_cast<int>(clock_.date & 0xFF);
  reading.hour = static_cast<int>(now >> 24);
  reading.minute = static_cast<int>(now >> 16 & 0xFF);
  reading.second = static_cast<int>(now >> 8 & 0xFF);
  reading.hundredths = static_cast<int>(now & 0xFF);
  return reading;
}

// The command tail in the program segment prefix: a length byte at 80h, the
// characters after it, ended by a carriage return. A program that starts
// this one may set any length byte: the tail ends at the first carriage
// return within the length, and after 126 characters, all the prefix holds.
std::string DosHost::commandTail() {
  const auto* prefix = reinterpret_cast<const volatile unsigned char*>(0x80);
  std::size_t length = prefix[0];
  if (length > 126) length = 126;
  std::size_t end = 0;
  while (end < length && prefix[1 + end] != '\r') ++end;
  return std::string(reinterpret_cast<const char*>(0x81), end);
}

std::optional<std::string> DosHost::environment(std::string_view name) {
  return dos::environmentVariable(name);
}

// The environment block, whose segment is at 2Ch of the prefix: NAME=value
// strings, each ended by a zero byte, the last by two.
std::optional<std::string> dos::environmentVariable(std::string_view name) {
  const std::uint16_t segment = *reinterpret_cast<const volatile std::uint16_t*>(0x2C);
  if (segment == 0) return std::nullopt;
  std::uint16_t at = 0;
  while (at < 0x8000 && dos::peekByte(segment, at) != 0) {
    std::size_t i = 0;
    while (i < name.size() && dos::peekByte(segment, static_cast<std::uint16_t>(at + i)) ==
                                  static_cast<unsigned char>(name[i])) {
      ++i;
    }
    std::uint16_t end = at;
    while (end < 0x8000 && dos::peekByte(segment, end) != 0) ++end;
    if (i == name.size() && dos::peekByte(segment, static_cast<std::uint16_t>(at + i)) == '=') {
      std::string value;
      for (std::uint16_t k = static_cast<std::uint16_t>(at + i + 1); k < end; ++k) {
        value += static_cast<char>(dos::peekByte(segment, k));
      }
      return value;
    }
    at = static_cast<std::uint16_t>(end + 1);
  }
  return std::nullopt;
}

DosName DosHost::currentDirectory() {
  const auto drive = static_cast<std::uint8_t>(currentDrive() + 1);
  const char letter = static_cast<char>('A' + drive - 1);
  currentFolder_.path = directoryOf(drives_, drive, std::string(1, letter) + ":");
  currentFolder_.drive = drive;
  return DosName::hostFolder(letter, currentFolder_.path, '\\');
}

// A name of the current folder that fits behind the longest current
// directory needs no question to DOS: its drive is there, and so is room.
std::string DosHost::checkedName(const DosName& name) {
  std::string path = dosText(name);
  if (!validName(path)) failRun("Not a DOS name: " + path);
  const bool fitsAnywhere =
      name.drive() == '\0' && !name.rooted() &&
      std::string_view("C:\\").size() + kLongestCurrent + 1 + path.size() <= kLongestPath;
  if (!fitsAnywhere && fullLength(drives_, path, currentFolder_) > kLongestPath) {
    failRun("A path longer than DOS allows: " + path);
  }
  return path;
}

std::unique_ptr<Place> DosHost::placeOf(const DosName& name) {
  return std::make_unique<DosPlace>(checkedName(name));
}

std::unique_ptr<Place> DosHost::placeOfPath(std::string_view path) {
  return placeOf(DosName::written(path));
}

SearchOutcome DosHost::findOrdinaryFile(const DosName& name) {
  std::string path = checkedName(name);
  SearchOutcome outcome;
  dos::setTransferArea(transferArea_);
  // Attribute 0: ordinary files only, read-only and archived ones among them.
  const Registers r = callWithName(dos::service::kFindFirst, path, 0);
  if (r.carry) {
    const std::uint16_t error = r.ax16();
    // A drive that does not exist, or a disk that failed the search.
    if (error == dos::error::kInvalidDrive || error == dos::kDiskError) {
      failDos("Cannot search for", path, error);
    }
    // A folder on the way that is not there is no list, and the sysop is
    // told so.
    if (error != dos::error::kFileNotFound && error != dos::error::kNoMoreFiles) {
      outcome.problem = "Cannot search for " + path + ": " + errorText(error);
    }
    return outcome;
  }
  // A character device answers with attribute 40h; it is no list.
  outcome.found = (transferArea_[0x15] & 0x5E) == 0;
  if (outcome.found) outcome.place = std::make_unique<DosPlace>(std::move(path));
  return outcome;
}

std::unique_ptr<InputFile> DosHost::openForReading(const Place& place) {
  return std::make_unique<DosInputFile>(nameOf(place));
}

// The DOS host replaces pages alone, and its sweep knows a page's whole
// shape, of which the mark is the first line's start.
std::unique_ptr<ReplacementFile> DosHost::replaceFile(std::unique_ptr<Place> place,
                                                      std::string_view) {
  return dos::replacementFor(nameOf(*place), drives_);
}

}  // namespace ditdahs
