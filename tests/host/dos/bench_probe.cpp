// BENCH.COM, for bench/dos:
//   BENCH.COM READ FILE                 reads FILE to its end in 512-byte
//                                       reads and does nothing else
//   BENCH.COM SCAN FILE                 the same, and looks at every byte:
//                                       counts the line feeds, the least a
//                                       reader of lines does with a file
//   BENCH.COM TIME LABEL FILE           runs the command line in FILE (a
//                                       program's full name and its tail,
//                                       which may be as long as any, up to a
//                                       line end) and adds a line "LABEL
//                                       TICKS STATUS" to C:\TIMES.TXT: the
//                                       time it took in ticks of the timer
//                                       chip (1,193,182 a second) and its
//                                       exit status
// The timer's channel 0 counts in mode 2 while a program is timed, once down
// from 65536 each BIOS tick rather than twice as in the BIOS's mode 3, so
// that the BIOS tick count and the counter together tell the time; the
// BIOS's mode is put back after.
#include <cstdint>
#include <string_view>

#include "host/dos/exec_program.h"
#include "host/dos/interrupts.h"

using ditdahs::dos::callDos;
using ditdahs::dos::offsetOf;
using ditdahs::dos::peekByte;
using ditdahs::dos::Registers;

namespace {

void out(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %%al, %%dx" : : "a"(value), "d"(port));
}

std::uint8_t in(std::uint16_t port) {
  std::uint8_t value = 0;
  asm volatile("inb %%dx, %%al" : "=a"(value) : "d"(port));
  return value;
}

void setTimerMode(std::uint8_t mode) {
  out(0x43, static_cast<std::uint8_t>(0x30 | mode << 1));  // channel 0, low byte then high
  out(0x40, 0);
  out(0x40, 0);  // a count of 65536: 18.2 BIOS ticks a second, as ever
}

// The time in timer ticks: the BIOS's tick count at 0040:006C times 65536,
// and how far the counter has come down since its last tick. A tick that the
// counter has passed but the BIOS has not yet counted (its interrupt still
// waiting) is counted here.
std::uint64_t now() {
  asm volatile("cli");
  out(0x43, 0x00);  // latch channel 0
  const std::uint32_t low = in(0x40);
  const std::uint32_t count = low | static_cast<std::uint32_t>(in(0x40)) << 8;
  std::uint64_t ticks = 0;
  for (int i = 3; i >= 0; --i)
    ticks = ticks << 8 | peekByte(0x40, static_cast<std::uint16_t>(0x6C + i));
  out(0x20, 0x0A);  // the interrupt controller's request register
  const bool waiting = (in(0x20) & 1) != 0;
  asm volatile("sti");
  const std::uint32_t passed = (0x10000 - count) & 0xFFFF;
  if (waiting && passed < 0x8000) ++ticks;
  return ticks << 16 | passed;
}

std::string_view tail() {
  const auto* prefix = reinterpret_cast<const char*>(0x80);
  std::uint8_t length = static_cast<std::uint8_t>(prefix[0]);
  if (length > 126) length = 126;
  return {prefix + 1, length};
}

// The first word of text, which loses it and the blanks before it.
std::string_view word(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::size_t end = 0;
  while (end < text.size() && text[end] != ' ') ++end;
  const std::string_view first = text.substr(0, end);
  text.remove_prefix(end);
  return first;
}

Registers callWith(std::uint32_t ax, std::uint32_t bx, std::uint32_t cx, std::uint32_t dx) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  callDos(r);
  return r;
}

// name, ended by a zero byte, in a buffer of the program's.
const char* zeroEnded(std::string_view name) {
  static char path[128];
  if (name.size() >= sizeof path) name = {};
  for (std::size_t i = 0; i < name.size(); ++i) path[i] = name[i];
  path[name.size()] = '\0';
  return path;
}

// Reads the file to its end in 512-byte reads, into buffer, counting the line
// feeds in lineFeeds unless it is null; how many bytes the first read gave,
// or -1 when the file cannot be read.
int readThrough(const char* name, char (&buffer)[512], std::uint32_t* lineFeeds = nullptr) {
  const Registers opened = callWith(0x3D00, 0, 0, offsetOf(name));
  if (opened.carry) return -1;
  int first = -1;
  for (;;) {
    const Registers r = callWith(0x3F00, opened.ax16(), sizeof buffer, offsetOf(buffer));
    if (r.carry) return -1;
    if (first < 0) first = r.ax16();
    if (r.ax16() == 0) break;
    if (lineFeeds == nullptr) continue;
    // Four instructions a byte, as tight as a loop over bytes comes.
    std::uint32_t at = offsetOf(buffer);
    std::uint32_t left = r.ax16();
    asm volatile(
        "1:\n\t"
        "lodsb\n\t"
        "cmpb $10, %%al\n\t"
        "jne 2f\n\t"
        "incl %2\n"
        "2:\n\t"
        "loop 1b"
        : "+S"(at), "+c"(left), "+r"(*lineFeeds)
        :
        : "eax", "memory", "cc");
  }
  callWith(0x3E00, opened.ax16(), 0, 0);
  return first;
}

int scan(std::string_view name, bool lookAtBytes) {
  static char buffer[512];
  std::uint32_t lineFeeds = 0;
  const int got = readThrough(zeroEnded(name), buffer, lookAtBytes ? &lineFeeds : nullptr);
  return got < 0 ? 1 : lineFeeds > 0xFFFFFF ? 3 : 0;  // the count is used
}

// Adds line to C:\TIMES.TXT.
void record(std::string_view line) {
  const char* name = "C:\\TIMES.TXT";
  Registers r = callWith(0x3D01, 0, 0, offsetOf(name));
  if (r.carry) r = callWith(0x3C00, 0, 0, offsetOf(name));
  if (r.carry) return;
  const std::uint16_t handle = r.ax16();
  callWith(0x4202, handle, 0, 0);
  callWith(0x4000, handle, static_cast<std::uint32_t>(line.size()), offsetOf(line.data()));
  callWith(0x3E00, handle, 0, 0);
}

// value in decimal at the end of the buffer that ends at end; where it starts.
char* decimal(std::uint64_t value, char* end) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

int time(std::string_view label, std::string_view file) {
  static char command[512];
  const int got = readThrough(zeroEnded(file), command);
  if (got <= 0) return 1;
  std::string_view rest(command, static_cast<std::size_t>(got));
  rest = rest.substr(0, rest.find_first_of("\r\n"));
  const char* program = zeroEnded(word(rest));
  ditdahs::dos::keepOnlyOwnSegment();
  setTimerMode(2);
  const std::uint64_t start = now();
  const int status =
      ditdahs::dos::execProgram(program, rest.data(), static_cast<std::uint8_t>(rest.size()));
  const std::uint64_t took = now() - start;
  setTimerMode(3);

  static char line[160];
  std::size_t length = 0;
  for (const char c : label.substr(0, 40)) line[length++] = c;
  line[length++] = ' ';
  char digits[24];
  char* end = digits + sizeof digits;
  for (char* d = decimal(took, end); d != end; ++d) line[length++] = *d;
  line[length++] = ' ';
  for (char* d = decimal(status < 0 ? 999u : static_cast<std::uint64_t>(status), end); d != end;
       ++d)
    line[length++] = *d;
  line[length++] = '\r';
  line[length++] = '\n';
  record({line, length});
  return status < 0 ? 1 : 0;
}

}  // namespace

int dosMain() {
  std::string_view rest = tail();
  const std::string_view mode = word(rest);
  if (mode == "READ" || mode == "SCAN") return scan(word(rest), mode == "SCAN");
  if (mode == "TIME") {
    const std::string_view label = word(rest);
    return time(label, word(rest));
  }
  return 2;
}
