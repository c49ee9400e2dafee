// Calling DOS and the BIOS from real-mode code, and reading memory outside
// the program's own segment.
#pragma once

#include <cstdint>

namespace ditdahs::dos {

struct Registers {
  std::uint32_t ax = 0;
  std::uint32_t bx = 0;
  std::uint32_t cx = 0;
  std::uint32_t dx = 0;
  std::uint32_t si = 0;
  std::uint32_t di = 0;
  bool carry = false;

  std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
  std::uint16_t ax16() const { return static_cast<std::uint16_t>(ax); }
};

// INT 21h: the DOS services.
inline void callDos(Registers& r) {
  bool carry = false;
  asm volatile(
      "pushl %%ebp\n\t"
      "int $0x21\n\t"
      "popl %%ebp\n\t"
      "setc %[carry]"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di), [carry] "=qm"(carry)
      :
      : "memory", "cc");
  r.carry = carry;
}

// INT 25h: DOS's absolute disk read, AL the drive (0 for A:), CX the count
// of sectors and DX the first, DS:BX the buffer; or CX = FFFFh and DS:BX a
// packet of them, for a volume of more than 65,535 sectors. It leaves the
// flags on the stack and keeps no register but the segments.
inline void callAbsoluteRead(Registers& r) {
  std::uint32_t carry = 0;
  asm volatile(
      "pushl %%ebp\n\t"
      "int $0x25\n\t"
      "sbbl %%edi, %%edi\n\t"
      "popfw\n\t"
      "popl %%ebp"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=D"(carry)
      :
      : "esi", "memory", "cc");
  r.carry = carry != 0;
}

// INT 10h: the BIOS video services.
inline void callVideo(Registers& r) {
  asm volatile(
      "pushl %%ebp\n\t"
      "int $0x10\n\t"
      "popl %%ebp"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
      :
      : "memory", "cc");
}

// A far address, as segment and offset: an interrupt vector, a screen.
struct Vector {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// INT 10h AH=FEh: where a multitasker (DESQview, TopView and the like)
// wants this program's text screen written instead of the video memory at
// assumed; assumed itself where none runs.
inline Vector shadowBuffer(Vector assumed) {
  std::uint32_t segment = assumed.segment;
  std::uint32_t offset = assumed.offset;
  asm volatile(
      "pushw %%es\n\t"
      "pushl %%ebp\n\t"
      "movw %w0, %%es\n\t"
      "movb $0xFE, %%ah\n\t"
      "int $0x10\n\t"
      "movw %%es, %w0\n\t"
      "popl %%ebp\n\t"
      "popw %%es"
      : "+b"(segment), "+D"(offset)
      :
      : "eax", "ecx", "edx", "esi", "memory", "cc");
  return {static_cast<std::uint16_t>(segment), static_cast<std::uint16_t>(offset)};
}

// count glyphs (at least one) into text-mode video memory from at on, each
// as a character cell holds it: the glyph, then attribute.
inline void storeGlyphs(Vector at, const char* glyphs, std::uint32_t count,
                        std::uint8_t attribute) {
  std::uint32_t to = at.offset;
  std::uint32_t cell = static_cast<std::uint32_t>(attribute) << 8;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[segment], %%es\n"
      "1:\n\t"
      "lodsb\n\t"
      "stosw\n\t"
      "loop 1b\n\t"
      "popw %%es"
      : "+S"(glyphs), "+D"(to), "+c"(count), "+a"(cell)
      : [segment] "r"(static_cast<std::uint32_t>(at.segment))
      : "memory", "cc");
}

// A byte of memory at segment:offset.
inline std::uint8_t peekByte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value = 0;
  asm volatile(
      "movw %w1, %%fs\n\t"
      "movb %%fs:(%2), %0"
      : "=q"(value)
      : "r"(static_cast<std::uint32_t>(segment)), "r"(static_cast<std::uint32_t>(offset))
      : "memory");
  return value;
}

inline Vector interruptVector(std::uint8_t number) {
  std::uint32_t offset = 0;
  std::uint32_t segment = 0;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %%cx\n\t"
      "popw %%es"
      : "=b"(offset), "=c"(segment)
      : "a"(0x3500u | number)
      : "memory", "cc");
  return {static_cast<std::uint16_t>(segment), static_cast<std::uint16_t>(offset)};
}

inline void setInterruptVector(std::uint8_t number, Vector vector) {
  asm volatile(
      "pushw %%ds\n\t"
      "movw %%cx, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(0x2500u | number), "c"(static_cast<std::uint32_t>(vector.segment)),
        "d"(static_cast<std::uint32_t>(vector.offset))
      : "memory", "cc");
}

// The program's own segment (CS = DS = ES = SS).
inline std::uint16_t ownSegment() {
  std::uint32_t segment = 0;
  asm volatile("movw %%cs, %w0" : "=r"(segment));
  return static_cast<std::uint16_t>(segment);
}

// The offset of an object of the program's, as DOS takes it in DX, SI or DI.
inline std::uint32_t offsetOf(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace ditdahs::dos
