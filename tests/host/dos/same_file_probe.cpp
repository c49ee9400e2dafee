// SAMEFILE.COM OPENED OTHER: opens OPENED through the DOS host and asks it
// whether OTHER names the same file. Ends with status 0 when it does, 1 when
// it does not.
#include <string>

#include "host/dos/dos_host.h"

int dosMain() {
  const auto* own = reinterpret_cast<const volatile unsigned char*>(0x80);
  std::string names[2];
  int at = -1;
  for (unsigned i = 0; i < own[0]; ++i) {
    const char c = static_cast<char>(own[1 + i]);
    if (c == ' ') {
      if (at >= 0 && !names[at].empty() && at < 1) ++at;
      continue;
    }
    if (at < 0) at = 0;
    names[at] += c;
  }
  ditdahs::DosHost host;
  const auto file = host.openForReading(*host.placeOfPath(names[0]));
  return file->sameFileAs(*host.placeOfPath(names[1])) ? 0 : 1;
}
