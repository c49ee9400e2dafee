// SCRPROBE.COM runs C:\DITDAHS.COM in one of three ways:
//   SCRPROBE.COM              on the console, with a command tail that no
//                             command line can hold (an escape, a carriage
//                             return and a line feed in the name), then
//                             copies the text screen, glyphs and
//                             attributes, from B800:0000 to SCREEN.BIN and
//                             the cursor's row and column (a byte each, as
//                             the BIOS gives them) to CURSOR.BIN;
//   SCRPROBE.COM FILE         the same with the bytes of FILE up to its first
//                             carriage return (at most 126) as the tail;
//   SCRPROBE.COM KB [FILE]    with /N=JOHN DOE, or with the tail in FILE,
//                             when DOS has no more than KB kilobytes left
//                             for it; its standard error goes to ERR.TXT in
//                             the current folder, and the probe ends with
//                             its exit status (254 when DOS could not start
//                             it at all).
#include <cstdint>

#include "host/dos/exec_program.h"
#include "host/dos/interrupts.h"

using ditdahs::dos::callDos;
using ditdahs::dos::execProgram;
using ditdahs::dos::offsetOf;
using ditdahs::dos::peekByte;
using ditdahs::dos::Registers;

namespace {

constexpr char kProgram[] = "C:\\DITDAHS.COM";

Registers callWith(std::uint32_t ax, std::uint32_t bx, std::uint32_t cx = 0,
                   const void* dx = nullptr) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = offsetOf(dx);
  callDos(r);
  return r;
}

// This program's command tail: the number it starts with (-1 for none) and
// the word after it, ended by a zero byte (empty for none).
int tailNumber(char (&word)[128]) {
  const auto* prefix = reinterpret_cast<const volatile unsigned char*>(0x80);
  const std::uint8_t length = prefix[0] < 127 ? prefix[0] : 126;
  int number = -1;
  std::uint8_t i = 1;
  for (; i <= length && (prefix[i] == ' ' || (prefix[i] >= '0' && prefix[i] <= '9')); ++i) {
    if (prefix[i] != ' ') number = (number < 0 ? 0 : number * 10) + (prefix[i] - '0');
  }
  std::uint8_t n = 0;
  for (; i <= length && prefix[i] != ' ' && prefix[i] != '\r'; ++i)
    word[n++] = static_cast<char>(prefix[i]);
  word[n] = '\0';
  return number;
}

// Takes from DOS all the memory it has but kilobytes KB, in the one block it
// would give the next program (less the copy of the environment that DOS
// makes for it first).
void leaveFree(int kilobytes) {
  const Registers r =
      callWith(0x4800, 0xFFFF);  // fails, saying how many paragraphs the largest has
  const std::uint32_t largest = r.bx & 0xFFFF;
  const auto left = static_cast<std::uint32_t>(kilobytes) * 64;
  if (largest <= left) return;
  callWith(0x4800, largest - left);
}

// bytes to a new file of the name name.
void writeFile(const char* name, const void* bytes, std::uint32_t count) {
  const Registers created = callWith(0x3C00, 0, 0, name);
  if (created.carry) return;
  callWith(0x4000, created.ax16(), count, bytes);
  callWith(0x3E00, created.ax16());
}

int copyScreen(const char* tail, std::uint8_t length) {
  execProgram(kProgram, tail, length);
  static char screen[4000];
  for (std::uint16_t i = 0; i < sizeof screen; ++i)
    screen[i] = static_cast<char>(peekByte(0xB800, i));
  writeFile("SCREEN.BIN", screen, sizeof screen);
  Registers r;
  r.ax = 0x0300;
  ditdahs::dos::callVideo(r);
  const char cursor[2] = {static_cast<char>(r.dx >> 8), static_cast<char>(r.dx)};
  writeFile("CURSOR.BIN", cursor, sizeof cursor);
  return 0;
}

// The command tail in file, up to its first carriage return; its length, or
// -1 when the file cannot be read.
int tailIn(const char* file, char (&tail)[128]) {
  const Registers opened = callWith(0x3D00, 0, 0, file);
  if (opened.carry) return -1;
  const Registers got = callWith(0x3F00, opened.ax16(), 126, tail);
  callWith(0x3E00, opened.ax16());
  if (got.carry) return -1;
  int length = 0;
  while (length < got.ax16() && tail[length] != '\r') ++length;
  return length;
}

// DITDAHS.COM with tail, with kilobytes KB left, its standard error in
// ERR.TXT.
int runWithLittleMemory(int kilobytes, const char* tail, std::uint8_t length) {
  const Registers errors = callWith(0x3C00, 0, 0, "ERR.TXT");
  if (errors.carry) return 254;
  const Registers saved = callWith(0x4500, 2);  // this program's standard error, for after
  callWith(0x4600, errors.ax16(), 2);
  callWith(0x3E00, errors.ax16());
  leaveFree(kilobytes);
  const int status = execProgram(kProgram, tail, length);
  callWith(0x4600, saved.ax16(), 2);
  callWith(0x3E00, saved.ax16());
  return status < 0 ? 254 : status;
}

}  // namespace

int dosMain() {
  ditdahs::dos::keepOnlyOwnSegment();
  static char word[128];
  static char tail[128];
  const int kilobytes = tailNumber(word);
  int length = 0;
  if (word[0] != '\0' && (length = tailIn(word, tail)) < 0) return 254;
  if (kilobytes < 0) {
    if (word[0] != '\0') return copyScreen(tail, static_cast<std::uint8_t>(length));
    constexpr char kTail[] = " /N=esc\x1B[2Jcr\rlf\nend";
    return copyScreen(kTail, sizeof kTail - 1);
  }
  if (word[0] == '\0') {
    constexpr char kTail[] = " /N=JOHN DOE";
    return runWithLittleMemory(kilobytes, kTail, sizeof kTail - 1);
  }
  return runWithLittleMemory(kilobytes, tail, static_cast<std::uint8_t>(length));
}
