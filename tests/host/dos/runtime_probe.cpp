// RTPROBE.COM: the DOS runtime's memcpy, memmove, memset, memcmp, memchr and
// strlen against plain byte loops, over every length up to 70 at every
// alignment, copies that overlap either way, and bytes above 7Fh. Writes
// "ok" to standard output and ends with status 0, or writes the first
// routine that failed and the length, and ends with status 1.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/dos/runtime.h"

namespace {

using Byte = unsigned char;

// The runtime's routines, called as such: never expanded by the compiler.
void* (*volatile copy)(void*, const void*, std::size_t) = std::memcpy;
void* (*volatile move)(void*, const void*, std::size_t) = std::memmove;
void* (*volatile fill)(void*, int, std::size_t) = std::memset;
int (*volatile compare)(const void*, const void*, std::size_t) = std::memcmp;
const void* (*volatile find)(const void*, int, std::size_t) = std::memchr;
std::size_t (*volatile length)(const char*) = std::strlen;

constexpr std::size_t kLongest = 70;
constexpr std::size_t kSize = 200;

// What each routine should have done, byte by byte (volatile, so that no
// loop here becomes a call of the routine under test).
void patterned(volatile Byte* bytes, std::size_t count, unsigned seed) {
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<Byte>(seed + i * 37u + (i >> 3));
}

bool same(const volatile Byte* a, const volatile Byte* b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

void report(std::string_view routine, std::size_t count) {
  char digits[4] = {static_cast<char>('0' + count / 100), static_cast<char>('0' + count / 10 % 10),
                    static_cast<char>('0' + count % 10), '\0'};
  ditdahs::dos::writeToHandle(1, routine);
  ditdahs::dos::writeToHandle(1, " fails at length ");
  ditdahs::dos::writeToHandle(1, std::string_view(digits, 3));
  ditdahs::dos::writeToHandle(1, "\r\n");
}

Byte area[kSize];
Byte expected[kSize];
Byte other[kSize];

// memcpy and memmove between every pair of offsets 0 to 11 of one area:
// apart, and overlapping with the destination below or above the source.
bool copies(bool overlapping, std::size_t count) {
  for (std::size_t from = 0; from < 12; ++from) {
    for (std::size_t to = 0; to < 12; ++to) {
      const std::size_t source = 8 + from;
      const std::size_t target = overlapping ? 8 + to : 100 + to;
      patterned(area, kSize, static_cast<unsigned>(from * 13 + to));
      for (std::size_t i = 0; i < kSize; ++i) expected[i] = area[i];
      for (std::size_t i = 0; i < count; ++i) other[i] = area[source + i];
      for (std::size_t i = 0; i < count; ++i) expected[target + i] = other[i];
      void* result = overlapping ? move(area + target, area + source, count)
                                 : copy(area + target, area + source, count);
      if (result != area + target || !same(area, expected, kSize)) return false;
    }
  }
  return true;
}

bool fills(std::size_t count) {
  for (std::size_t at = 0; at < 8; ++at) {
    for (const int value : {0x00, 0xA5, 0x1FF}) {
      patterned(area, kSize, static_cast<unsigned>(at));
      for (std::size_t i = 0; i < kSize; ++i) expected[i] = area[i];
      for (std::size_t i = 0; i < count; ++i) expected[at + i] = static_cast<Byte>(value);
      if (fill(area + at, value, count) != area + at || !same(area, expected, kSize)) return false;
    }
  }
  return true;
}

// Equal runs, and runs that first differ at each place, either way and with
// bytes above 7Fh, which count as larger.
bool compares(std::size_t count) {
  for (std::size_t at = 0; at < 4; ++at) {
    patterned(area + at, count, 7);
    patterned(other, count, 7);
    if (compare(area + at, other, count) != 0) return false;
    for (std::size_t differ = 0; differ < count; ++differ) {
      const Byte kept = other[differ];
      other[differ] = static_cast<Byte>(area[at + differ] + 0x80);
      const bool larger = other[differ] > area[at + differ];
      const int sign = compare(area + at, other, count);
      if (larger ? sign >= 0 : sign <= 0) return false;
      const int back = compare(other, area + at, count);
      if (larger ? back <= 0 : back >= 0) return false;
      if (compare(area + at, other, differ) != 0) return false;
      other[differ] = kept;
    }
  }
  return true;
}

// The first of the bytes sought at each place, or none; a value above 255
// seeks its low byte.
bool finds(std::size_t count) {
  for (std::size_t at = 0; at < 4; ++at) {
    for (std::size_t i = 0; i < count; ++i)
      area[at + i] = static_cast<Byte>(i % 2 == 0 ? 0x11 : 0xC3);
    if (find(area + at, 0x5A, count) != nullptr) return false;
    for (std::size_t place = 0; place < count; ++place) {
      area[at + place] = 0xF0;
      if (place + 1 < count) area[at + place + 1] = 0xF0;
      if (find(area + at, 0x1F0, count) != area + at + place) return false;
      if (find(area + at, 0xF0, place) != nullptr) return false;
      area[at + place] = 0x11;
      if (place + 1 < count) area[at + place + 1] = 0xC3;
    }
  }
  return true;
}

bool lengths(std::size_t count) {
  for (std::size_t at = 0; at < 4; ++at) {
    for (std::size_t i = 0; i < count; ++i) area[at + i] = static_cast<Byte>(0x80 + i);
    area[at + count] = 0;
    area[at + count + 1] = 'X';
    if (length(reinterpret_cast<const char*>(area + at)) != count) return false;
  }
  return true;
}

}  // namespace

int dosMain() {
  for (std::size_t count = 0; count <= kLongest; ++count) {
    const char* failed = nullptr;
    if (!copies(false, count)) failed = "memcpy";
    if (failed == nullptr && !copies(true, count)) failed = "memmove";
    if (failed == nullptr && !fills(count)) failed = "memset";
    if (failed == nullptr && !compares(count)) failed = "memcmp";
    if (failed == nullptr && !finds(count)) failed = "memchr";
    if (failed == nullptr && !lengths(count)) failed = "strlen";
    if (failed != nullptr) {
      report(failed, count);
      return 1;
    }
  }
  ditdahs::dos::writeToHandle(1, "ok\r\n");
  return 0;
}
