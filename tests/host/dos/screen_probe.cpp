// SCRPROBE.COM runs C:\DITDAHS.COM in one of two ways:
//   SCRPROBE.COM      on the console, with a command tail that no command
//                     line can hold (an escape, a carriage return and a line
//                     feed in the name), then copies the text screen, glyphs
//                     and attributes, from B800:0000 to SCREEN.BIN;
//   SCRPROBE.COM KB   with /N=JOHN DOE, when DOS has no more than KB
//                     kilobytes left for it, and ends with its exit status
//                     (254 when DOS could not start it at all).
#include <cstdint>

#include "exec_program.h"
#include "host/dos/interrupts.h"

using ditdahs::dos::callDos;
using ditdahs::dos::execProgram;
using ditdahs::dos::offsetOf;
using ditdahs::dos::peekByte;
using ditdahs::dos::Registers;

namespace {

constexpr char kProgram[] = "C:\\DITDAHS.COM";

// The number at the start of this program's command tail; -1 for none.
int tailNumber() {
  const auto* prefix = reinterpret_cast<const volatile unsigned char*>(0x80);
  int number = -1;
  for (std::uint8_t i = 1; i <= prefix[0] && i < 127; ++i) {
    const unsigned char c = prefix[i];
    if (c == ' ') continue;
    if (c < '0' || c > '9') break;
    number = (number < 0 ? 0 : number * 10) + (c - '0');
  }
  return number;
}

// Takes from DOS all the memory it has but kilobytes KB, in the one block it
// would give the next program.
void leaveFree(int kilobytes) {
  Registers r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  callDos(r);  // fails, saying how many paragraphs the largest block has
  const std::uint32_t largest = r.bx & 0xFFFF;
  const auto left = static_cast<std::uint32_t>(kilobytes) * 64;
  if (largest <= left) return;
  r = {};
  r.ax = 0x4800;
  r.bx = largest - left;
  callDos(r);
}

int copyScreen() {
  constexpr char kTail[] = " /N=esc\x1B[2Jcr\rlf\nend";
  execProgram(kProgram, kTail, sizeof kTail - 1);
  static char screen[4000];
  for (std::uint16_t i = 0; i < sizeof screen; ++i)
    screen[i] = static_cast<char>(peekByte(0xB800, i));
  Registers r;
  r.ax = 0x3C00;
  r.cx = 0;
  r.dx = offsetOf("SCREEN.BIN");
  callDos(r);
  if (r.carry) return 1;
  const std::uint32_t handle = r.ax16();
  r = {};
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = sizeof screen;
  r.dx = offsetOf(screen);
  callDos(r);
  r = {};
  r.ax = 0x3E00;
  r.bx = handle;
  callDos(r);
  return 0;
}

}  // namespace

int dosMain() {
  ditdahs::dos::keepOnlyOwnSegment();
  const int kilobytes = tailNumber();
  if (kilobytes < 0) return copyScreen();
  leaveFree(kilobytes);
  constexpr char kTail[] = " /N=JOHN DOE";
  const int status = execProgram(kProgram, kTail, sizeof kTail - 1);
  return status < 0 ? 254 : status;
}
