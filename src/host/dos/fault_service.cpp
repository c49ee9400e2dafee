// The file services of DDFAULT.COM, the DOS fault build, which the DOS tests
// run and no sysop gets: DOS's own, but for one call, which fails the way a
// disk fails a real kernel. Set in the environment:
//   DDFAULT=N      the N-th file service call of the run meets a disk error:
//                  the critical-error handler (INT 24h) is called as DOS
//                  calls it, and the call comes back as DOS gives it back
//                  once the handler has failed it (the carry flag and error
//                  83; a search answers 18, "no more files"; the free space
//                  AX = FFFFh);
//   DDFAULT2=M     ... and so does the M-th, in the same way;
//   DDMODE=AFTER   ... and DOS has made that call first, so that it has done
//                  its work and then reports the error;
//   DDERROR=E      ... or rather DOS answers error E (decimal) without a
//                  critical error, as it refuses a delete or a rename of a
//                  file that another program has open, with SHARE loaded
//                  (5), or one that another program has just deleted (2);
//   DDCUT=NAME     ... or DOS makes that call, and then the power goes: the
//                  program stops there, with no cleanup and no close. Before
//                  it stops, a probe sector goes to the last sector of the
//                  1.44 MB floppy in drive A: through the BIOS and is read
//                  back, and the trace line of the call to file NAME (a name
//                  on another drive, which appears whole: it is written
//                  under NAME with its last character made "$", then renamed);
//                  the suite ends DOSBox once it sees NAME;
//   DDMAP=A or B   A: and B: are one floppy drive, as on a machine with one:
//                  the drive map (IOCTL 440Eh and 440Fh for A: and B:) is
//                  kept here, starting at that letter, and each change shows
//                  as "DDFAULT MAP B";
//   DDWRITES=LOST  every write answers that all its bytes went, and none
//                  does, as on a drive that loses writes;
//   DDMODE=NODE    ... or, before DOS makes that call, a second node runs in
//                  the same folder, as a multitasker runs one between two
//                  calls of the first: this program gives DOS back all of
//                  its memory but its own segment and runs the command
//                  processor (COMSPEC) with "/C " and DDNODE, a batch file
//                  that runs the second node, and shows its exit status as
//                  "DDFAULT NODE N STATUS S";
//   DDDISK=BIOS    the 1.44 MB floppy in drive A: shows its sectors and its
//                  directory entries as a real kernel shows them, read here
//                  through the BIOS (INT 13h AH=02h): the absolute disk read
//                  of A: in the short form (CX sectors from sector DX into
//                  DS:BX) reads them, and the answer of an FCB search
//                  (AH=11h and 12h) is completed with the whole directory
//                  entry of the name found, from the current folder of A:
//                  (its start cluster, size, time and date among it).
// The absolute disk read (INT 25h) counts as a call too, traced as
//   DDFAULT 12 AX=2500 BX=1234 CX=0001 = AX=0000 INT25 DX=0000
// with the drive in AX's low byte, and " BIOS" after it when DDDISK read the
// sectors. An FCB search shows the name found, and the start cluster of its
// entry once DDDISK completed it (" NO ENTRY" when the disk has none):
//   DDFAULT 16 AX=1100 BX=0000 CX=0000 = AX=1100 ~DD057D5OLD CLUSTER=0023
// Each call is traced on standard output, a line each: the registers as
// given, what came back, and the names the call took:
//   DDFAULT 7 AX=3D00 BX=0000 CX=0000 = AX=0005 C:\RA\VIP.CTL
//   DDFAULT 8 AX=3F00 BX=0005 CX=0200 = FAILED
// ("= AX=0200, FAILED" when DOS made it first, "= AX=0200 = CUT" at the
// power cut).
// Standard error goes there too, so that the causes of a failure follow the
// trace. When a failure reaches the trap, once every other cleanup has run,
// each handle still open is reported: "DDFAULT LEFT OPEN 5".
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/text.h"
#include "host/dos/dos_host.h"
#include "host/dos/dos_services.h"
#include "host/dos/exec_program.h"
#include "host/dos/fat.h"
#include "host/dos/file_service.h"
#include "host/dos/runtime.h"

namespace ditdahs::dos {
namespace {

enum class Mode { before, after, cut, node };

// What the fault build keeps for the process.
struct Faults {
  bool started = false;
  std::uint32_t count = 0;       // calls so far
  std::uint32_t failing = 0;     // the call to fail; 0 for none
  std::uint32_t failingToo = 0;  // DDFAULT2
  std::uint16_t error = 0;       // DDERROR; 0 for a disk error
  Mode mode = Mode::before;
  const std::string* cutName = nullptr;  // DDCUT; a pointer, so that nothing runs at start-up
  std::uint8_t map = 0;           // DDMAP: the letter A: and B: answer to, 1 or 2; 0 for none
  bool lostWrites = false;        // DDWRITES=LOST
  bool biosDisk = false;          // DDDISK=BIOS
  std::uint32_t openHandles = 0;  // a bit for each handle below 32
  Cleanup check;
};

Faults faults;

void put(std::string_view text) { writeToHandle(1, text); }

// label and the low 16 bits of value in four hexadecimal digits, after line.
[[gnu::noinline]] void addHex(std::string& line, const char* label, std::uint32_t value) {
  line += label;
  for (int shift = 12; shift >= 0; shift -= 4) line += "0123456789ABCDEF"[(value >> shift) & 0xF];
}

// Every handle still open once a failure's cleanups have run.
void checkHandles(void*) {
  for (std::uint32_t handle = 0; handle < 32; ++handle) {
    if ((faults.openHandles >> handle & 1) != 0)
      put("DDFAULT LEFT OPEN " + decimalText(handle) + "\r\n");
  }
}

[[gnu::noinline]] std::string setting(const char* name) {
  return environmentVariable(name).value_or("");
}

[[gnu::noinline]] bool settingIs(const char* name, const char* value) {
  return setting(name) == value;
}

// A setting's digits as a number; 0 for none.
[[gnu::noinline]] std::uint32_t settingNumber(const char* name) {
  std::uint32_t n = 0;
  for (const char c : setting(name)) {
    if (c >= '0' && c <= '9') n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

void start() {
  faults.started = true;
  faults.failing = settingNumber("DDFAULT");
  faults.failingToo = settingNumber("DDFAULT2");
  faults.error = static_cast<std::uint16_t>(settingNumber("DDERROR"));
  const std::string cut = setting("DDCUT");
  if (!cut.empty()) {
    faults.cutName = new std::string(cut);
    faults.mode = Mode::cut;
  } else if (settingIs("DDMODE", "AFTER")) {
    faults.mode = Mode::after;
  } else if (settingIs("DDMODE", "NODE")) {
    faults.mode = Mode::node;
  }
  faults.map = settingIs("DDMAP", "A") ? 1 : settingIs("DDMAP", "B") ? 2 : 0;
  faults.lostWrites = settingIs("DDWRITES", "LOST");
  faults.biosDisk = settingIs("DDDISK", "BIOS");
  faults.check.hold(checkHandles, nullptr);
  Registers r;  // standard error to where standard output goes
  r.ax = service::kDuplicateHandleTo;
  r.bx = 1;
  r.cx = 2;
  callDos(r);
}

// The services that take a name in DS:DX (and 56h a second one in ES:DI).
bool takesName(std::uint8_t service) {
  constexpr std::uint8_t kNamed[] = {0x3C, 0x3D, 0x41, 0x43, 0x4E, 0x56, 0x5A, 0x5B};
  for (const std::uint8_t named : kNamed) {
    if (service == named) return true;
  }
  return false;
}

bool opens(std::uint8_t service) {
  return service == 0x3C || service == 0x3D || service == 0x5A || service == 0x5B;
}

// The critical-error handler called as DOS calls it for a sector that
// could not be read or written (AH: fail, retry and ignore allowed; DI: a
// read fault), and the call failed as DOS then fails it.
void failAsOnDiskError(Registers& r, std::uint8_t service, std::string& line) {
  if (faults.error != 0) {
    r.carry = true;
    r.ax = faults.error;
    return;
  }
  std::uint32_t action = 0x3800;
  asm volatile("int $0x24" : "+a"(action) : "D"(0x0Bu) : "memory", "cc");
  if ((action & 0xFF) != 3) addHex(line, " INT24=", action & 0xFF);
  if (service == 0x36) {
    r.ax = 0xFFFF;
  } else {
    r.carry = true;
    r.ax = service == 0x4E || service == 0x4F ? 18 : 83;
  }
}

// The drive map of one floppy drive for A: and B:, or nothing to answer.
bool answerDriveMap(Registers& r) {
  const std::uint8_t drive = static_cast<std::uint8_t>(r.bx);
  if (faults.map == 0 || (r.ax != 0x440E && r.ax != 0x440F) || (drive != 1 && drive != 2)) {
    return false;
  }
  if (r.ax == 0x440F) faults.map = drive;
  r.ax = (r.ax & 0xFF00) | faults.map;
  r.carry = false;
  return true;
}

// The 1.44 MB floppy in drive A: through the BIOS: 80 cylinders of two
// heads, 18 sectors a track.
constexpr std::uint32_t kFloppySectors = 2880;

// INT 13h with ax (AH=02h to read, 03h to write; AL=1) on one sector of
// the floppy, at at; false when there is no such sector or the BIOS fails.
[[gnu::noinline]] bool floppySector(std::uint32_t ax, std::uint32_t sector, void* at) {
  if (sector >= kFloppySectors) return false;
  bool carry = false;
  asm volatile(
      "pushl %%ebp\n\t"
      "int $0x13\n\t"
      "popl %%ebp\n\t"
      "setc %[carry]"
      : "+a"(ax), [carry] "=qm"(carry)
      : "b"(offsetOf(at)), "c"((sector / 36) << 8 | (sector % 18 + 1)), "d"((sector / 18 % 2) << 8)
      : "memory", "cc");
  return !carry;
}

// count sectors of the floppy from sector on, into.
bool readFloppy(std::uint32_t sector, std::uint32_t count, unsigned char* into) {
  for (; count != 0; --count, ++sector, into += kSectorBytes) {
    if (!floppySector(0x0201, sector, into)) return false;
  }
  return true;
}

std::uint32_t wordAt(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
}

// The folders of the FAT12 volume on the floppy, as a kernel reads them.
class FloppyFolders {
 public:
  // Whether the floppy holds a FAT12 volume.
  bool open() {
    if (!readFloppy(0, 1, sectors_) || !readLayout(sectors_, layout_) || layout_.bits != 12) {
      return false;
    }
    rootSectors_ = (wordAt(sectors_ + 17) * 32 + kSectorBytes - 1) / kSectorBytes;
    return true;
  }

  // The entry of name (eleven bytes, as an FCB has it) in the folder whose
  // first cluster is cluster (0 for the root), into entry (32 bytes).
  bool find(std::uint32_t cluster, const unsigned char* name, unsigned char* entry);

 private:
  FatLayout layout_;
  std::uint32_t rootSectors_ = 0;
  unsigned char sectors_[2 * kSectorBytes];
};

bool FloppyFolders::find(std::uint32_t cluster, const unsigned char* name, unsigned char* entry) {
  std::uint32_t sector = layout_.firstDataSector - rootSectors_;
  std::uint32_t count = rootSectors_;
  for (std::uint32_t links = 0; links <= layout_.clusters; ++links) {
    if (cluster != 0) {
      if (cluster < 2 || cluster > layout_.clusters + 1) return false;  // the chain's end too
      sector = layout_.firstDataSector + (cluster - 2) * layout_.sectorsPerCluster;
      count = layout_.sectorsPerCluster;
    }
    for (; count != 0; --count, ++sector) {
      if (!readFloppy(sector, 1, sectors_)) return false;
      for (const unsigned char* at = sectors_; at < sectors_ + kSectorBytes; at += 32) {
        if (at[0] == 0) return false;  // the folder's end
        // Not a volume label, nor a long name's piece.
        if ((at[11] & 0x08) == 0 && std::memcmp(at, name, 11) == 0) {
          std::memcpy(entry, at, 32);
          return true;
        }
      }
    }
    if (cluster == 0) return false;
    const std::uint32_t at = cluster + cluster / 2;  // its entry in the FAT
    if (!readFloppy(layout_.firstFatSector + at / kSectorBytes, 2, sectors_)) return false;
    const std::uint32_t pair = wordAt(sectors_ + at % kSectorBytes);
    cluster = (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
  }
  return false;
}

// The directory entry of name (its first eleven bytes, overwritten with
// the 32 of the entry) in the current folder of A:, down from the root.
[[gnu::noinline]] bool entryOnFloppy(unsigned char* name) {
  char path[64];
  Registers r;
  r.ax = service::kCurrentDirectory;
  r.dx = 1;
  r.si = offsetOf(path);
  callDos(r);
  const auto folders = std::make_unique<FloppyFolders>();
  if (r.carry || !folders->open()) return false;
  std::uint32_t cluster = 0;
  for (const char* at = path; *at != '\0';) {
    unsigned char folder[32];
    for (unsigned char& c : folder) c = ' ';
    for (std::size_t i = 0; *at != '\0' && *at != '\\'; ++at) {
      if (*at == '.') {
        i = 8;
      } else if (i < 11) {
        folder[i++] = static_cast<unsigned char>(*at);
      }
    }
    if (*at == '\\') ++at;
    if (!folders->find(cluster, folder, folder) || (folder[11] & 0x10) == 0) return false;
    cluster = wordAt(folder + 26);
  }
  return folders->find(cluster, name, name);
}

// The offset of the transfer area (AH=2Fh), in the program's own segment.
std::uint32_t transferArea() {
  std::uint32_t offset = 0;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "popw %%es"
      : "=b"(offset)
      : "a"(0x2F00u)
      : "memory", "cc");
  return offset;
}

// An FCB search's answer in the transfer area: the drive (after an
// extended FCB's seven bytes) and the directory entry of the name found.
// With DDDISK, for a name on A:, the whole entry as the disk holds it, as a
// real kernel gives it. The name and the entry's start cluster after line.
[[gnu::noinline]] void completeEntry(const Registers& given, std::string& line) {
  auto* found = reinterpret_cast<unsigned char*>(transferArea());
  if (*reinterpret_cast<const unsigned char*>(given.dx) == 0xFF) found += 7;
  line += " ";
  line.append(reinterpret_cast<const char*>(found + 1), 11);
  if (!faults.biosDisk || found[0] != 1) return;
  if (!entryOnFloppy(found + 1)) {
    line += " NO ENTRY";
    return;
  }
  addHex(line, " CLUSTER=", wordAt(found + 1 + 26));
}

// The power goes after the call of line: what DOS wrote must be on the
// disk, which the probe shows, and the suite must know where it stopped.
[[noreturn]] void cutPower(const std::string& line) {
  // The probe at 0, the sector read back at 512.
  char* const sectors = new char[1024];
  constexpr char kProbe[] = "DDFAULT PROBE ";
  for (std::size_t i = 0; i < 512; ++i) {
    const std::size_t at = i - (sizeof kProbe - 1);
    sectors[i] = i < sizeof kProbe - 1 ? kProbe[i] : at < line.size() ? line[at] : ' ';
  }
  floppySector(0x0301, kFloppySectors - 1, sectors);
  floppySector(0x0201, kFloppySectors - 1, sectors + 512);
  std::string shown = line;
  shown += "\r\n";
  for (std::size_t i = 0; i < 512; ++i) {
    if (sectors[i] != sectors[512 + i]) {
      shown += "DDFAULT PROBE NOT READ BACK\r\n";
      break;
    }
  }
  std::string partial = *faults.cutName;
  partial.back() = '$';
  Registers r;
  r.ax = 0x3C00;
  r.dx = offsetOf(partial.c_str());
  callDos(r);
  const std::uint32_t handle = r.ax & 0xFFFF;
  r = {};
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = static_cast<std::uint32_t>(shown.size());
  r.dx = offsetOf(shown.data());
  callDos(r);
  r = {};
  r.ax = 0x3E00;
  r.bx = handle;
  callDos(r);
  r = {};
  r.ax = 0x5600;
  r.dx = offsetOf(partial.c_str());
  r.di = offsetOf(faults.cutName->c_str());
  callDos(r);
  for (;;) asm volatile("sti\n\thlt");
}

// DOS's own handles: one the program is given, one DOS closed.
void countHandles(const Registers& given, const Registers& r, bool dosFailed) {
  const auto service = static_cast<std::uint8_t>(given.ax >> 8);
  if (opens(service) && !r.carry && r.ax16() < 32) faults.openHandles |= 1u << r.ax16();
  if (service == 0x3E && !dosFailed && (given.bx & 0xFFFF) < 32) {
    faults.openHandles &= ~(1u << (given.bx & 0xFFFF));
  }
}

// The names the call took, after line.
void addNames(std::string& line, const Registers& given) {
  const auto service = static_cast<std::uint8_t>(given.ax >> 8);
  if (!takesName(service)) return;
  line += " ";
  line += reinterpret_cast<const char*>(given.dx);
  if (service == 0x56) {
    line += " TO ";
    line += reinterpret_cast<const char*>(given.di);
  }
}

// The second node, between two calls of this one: the transfer area is
// this program's again afterwards, as a multitasker keeps each its own.
void runSecondNode(std::uint32_t call) {
  Registers area;
  const std::uint32_t offset = transferArea();
  keepOnlyOwnSegment();
  const std::string tail = " /C " + setting("DDNODE");
  const std::string shell = setting("COMSPEC");
  const int status =
      execProgram(shell.c_str(), tail.data(), static_cast<std::uint8_t>(tail.size()));
  area.ax = service::kSetTransferArea;
  area.dx = offset;
  callDos(area);
  put("DDFAULT NODE " + decimalText(call) + " STATUS " +
      (status < 0 ? std::string("NONE") : decimalText(static_cast<std::uint32_t>(status))) +
      "\r\n");
}

}  // namespace

void fileService(Registers& r) {
  if (!faults.started) start();
  const std::uint32_t call = ++faults.count;
  const auto service = static_cast<std::uint8_t>(r.ax >> 8);
  std::string line = "DDFAULT ";
  line += decimalText(call);
  addHex(line, " AX=", r.ax);
  addHex(line, " BX=", r.bx);
  addHex(line, " CX=", r.cx);
  const Registers given = r;
  const bool failing =
      (call == faults.failing || call == faults.failingToo) && faults.mode != Mode::node;
  if (call == faults.failing && faults.mode == Mode::node) runSecondNode(call);
  bool made = false;       // by DOS
  bool dosFailed = false;  // as DOS answered it
  takeCriticalError();
  if (failing && faults.mode == Mode::before) {
    failAsOnDiskError(r, service, line);
    line += " = FAILED";
  } else if (service == 0x40 && faults.lostWrites) {
    r.ax = r.cx;
    line += " = LOST";
  } else {
    if (!answerDriveMap(r)) callDos(r);
    made = true;
    dosFailed = r.carry;
    line += r.carry ? " = CF" : " =";
    addHex(line, " AX=", r.ax);
    if (failing && faults.mode == Mode::after) {
      failAsOnDiskError(r, service, line);
      line += ", FAILED";
    }
  }
  failOnCriticalError(r, service, takeCriticalError());
  if (made) countHandles(given, r, dosFailed);
  addNames(line, given);
  if ((service == 0x11 || service == 0x12) && made && r.al() == 0) completeEntry(given, line);
  if ((given.ax == 0x440F) && faults.map != 0 && !r.carry) {
    line += "\r\nDDFAULT MAP ";
    line += static_cast<char>('A' + faults.map - 1);
  }
  if (failing && faults.mode == Mode::cut) {
    line += " = CUT";
    cutPower(line);
  }
  line += "\r\n";
  put(line);
}

void sectorService(Registers& r) {
  if (!faults.started) start();
  const std::uint32_t call = ++faults.count;
  std::string line = "DDFAULT ";
  line += decimalText(call);
  addHex(line, " AX=", 0x2500 | (r.ax & 0xFF));
  addHex(line, " BX=", r.bx);
  addHex(line, " CX=", r.cx);
  const std::uint32_t sector = r.dx;
  // A: in the short form, with DDDISK.
  const bool bios = faults.biosDisk && (r.ax & 0xFF) == 0 && (r.cx & 0xFFFF) != 0xFFFF;
  if (call == faults.failing && faults.mode == Mode::node) runSecondNode(call);
  if (call == faults.failing && faults.mode == Mode::before) {
    r.carry = true;
    r.ax = 0x8002;  // not ready
    line += " = FAILED";
  } else {
    if (bios) {
      r.carry = !readFloppy(sector & 0xFFFF, r.cx & 0xFFFF, reinterpret_cast<unsigned char*>(r.bx));
      r.ax = r.carry ? 0x0408 : 0;  // sector not found
    } else {
      callAbsoluteRead(r);
    }
    line += r.carry ? " = CF" : " =";
    addHex(line, " AX=", r.ax);
    if (call == faults.failing && faults.mode == Mode::after) {
      r.carry = true;
      line += ", FAILED";
    }
  }
  addHex(line, " INT25 DX=", sector);
  if (bios) line += " BIOS";
  line += "\r\n";
  put(line);
}

}  // namespace ditdahs::dos
