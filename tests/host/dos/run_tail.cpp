// RUNTAIL.COM HEX: runs C:\DITDAHS.COM with the command tail that HEX spells
// in hexadecimal digits, byte for byte as the program finds it at 80h of its
// prefix: the length byte first, then the bytes after it (the carriage
// return too, or none), the rest of the 128 bytes zero. So a tail can hold
// what no command line can (a NUL byte) and a length byte can lie. Ends with
// DITDAHS.COM's status; 254 when it could not be run.
#include "host/dos/exec_program.h"

namespace {

int digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int dosMain() {
  static char tail[128];
  const auto* own = reinterpret_cast<const volatile unsigned char*>(0x80);
  unsigned bytes = 0;
  int high = -1;
  for (unsigned i = 0; i < own[0] && bytes < sizeof tail; ++i) {
    const int value = digit(own[1 + i]);
    if (value < 0) continue;
    if (high < 0) {
      high = value;
    } else {
      tail[bytes++] = static_cast<char>(high << 4 | value);
      high = -1;
    }
  }
  ditdahs::dos::keepOnlyOwnSegment();
  const int status = ditdahs::dos::execProgramWith("C:\\DITDAHS.COM", tail);
  return status < 0 ? 254 : status;
}
