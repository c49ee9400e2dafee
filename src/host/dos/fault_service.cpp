// The file services of DDFAULT.COM, the DOS fault build, which the DOS tests
// run and no sysop gets: DOS's own, but for one call. Set in the
// environment:
//   DDFAULT=N      the N-th file service call of the run fails as a call
//                  fails that met a disk error (the carry flag and error 83,
//                  what DOS returns when the critical-error handler fails a
//                  call; for the free space, AX = FFFFh), and DOS does not
//                  make it;
//   DDWRITES=LOST  every write answers that all its bytes went, and none
//                  does, as on a drive that loses writes.
// Each call is traced on standard output, a line each: the registers as
// given, what came back, and the names the call took:
//   DDFAULT 7 AX=3D00 BX=0000 CX=0000 = AX=0005 C:\RA\VIP.CTL
//   DDFAULT 8 AX=3F00 BX=0005 CX=0200 = FAILED
// When a failure reaches the trap, once every other cleanup has run, each
// handle still open is reported: "DDFAULT LEFT OPEN 5".
#include <cstdint>
#include <string>
#include <string_view>

#include "host/dos/dos_host.h"
#include "host/dos/file_service.h"
#include "host/dos/runtime.h"

namespace ditdahs::dos {
namespace {

// What the fault build keeps for the process.
struct Faults {
  bool started = false;
  std::uint32_t count = 0;        // calls so far
  std::uint32_t failing = 0;      // the call to fail; 0 for none
  bool lostWrites = false;        // DDWRITES=LOST
  std::uint32_t openHandles = 0;  // a bit for each handle below 32
  Cleanup check;
};

Faults faults;

void put(std::string_view text) {
  Registers r;
  r.ax = 0x4000;
  r.bx = 1;
  r.cx = static_cast<std::uint32_t>(text.size());
  r.dx = offsetOf(text.data());
  callDos(r);
}

std::string hex(std::uint32_t value) {
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) text[i] = "0123456789ABCDEF"[value & 0xF];
  return text;
}

std::string decimal(std::uint32_t value) {
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  return text;
}

// Every handle still open once a failure's cleanups have run.
void checkHandles(void*) {
  for (std::uint32_t handle = 0; handle < 32; ++handle) {
    if ((faults.openHandles >> handle & 1) != 0)
      put("DDFAULT LEFT OPEN " + decimal(handle) + "\r\n");
  }
}

void start() {
  faults.started = true;
  std::uint32_t n = 0;
  for (const char c : environmentVariable("DDFAULT").value_or("")) {
    if (c >= '0' && c <= '9') n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  faults.failing = n;
  faults.lostWrites = environmentVariable("DDWRITES").value_or("") == "LOST";
  faults.check.hold(checkHandles, nullptr);
}

// The services that take a name in DS:DX (and 56h a second one in ES:DI).
bool takesName(std::uint8_t service) {
  constexpr std::uint8_t kNamed[] = {0x3C, 0x3D, 0x41, 0x43, 0x4E, 0x56, 0x5A, 0x5B};
  for (const std::uint8_t named : kNamed) {
    if (service == named) return true;
  }
  return false;
}

}  // namespace

void fileService(Registers& r) {
  if (!faults.started) start();
  const std::uint32_t call = ++faults.count;
  const auto service = static_cast<std::uint8_t>(r.ax >> 8);
  std::string line =
      "DDFAULT " + decimal(call) + " AX=" + hex(r.ax) + " BX=" + hex(r.bx) + " CX=" + hex(r.cx);
  const Registers given = r;
  if (call == faults.failing) {
    r.carry = service != 0x36;
    r.ax = service == 0x36 ? 0xFFFF : 83;
    line += " = FAILED";
  } else if (service == 0x40 && faults.lostWrites) {
    r.ax = r.cx;
    line += " = LOST";
  } else {
    callDos(r);
    if (!r.carry && (service == 0x3C || service == 0x3D || service == 0x5A || service == 0x5B) &&
        r.ax16() < 32) {
      faults.openHandles |= 1u << r.ax16();
    }
    if (!r.carry && service == 0x3E && (given.bx & 0xFFFF) < 32) {
      faults.openHandles &= ~(1u << (given.bx & 0xFFFF));
    }
    line += std::string(" = ") + (r.carry ? "CF " : "") + "AX=" + hex(r.ax);
  }
  if (takesName(service)) {
    line += " ";
    line += reinterpret_cast<const char*>(given.dx);
    if (service == 0x56) line += std::string(" TO ") + reinterpret_cast<const char*>(given.di);
  }
  put(line + "\r\n");
}

}  // namespace ditdahs::dos
