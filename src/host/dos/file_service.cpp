// The file services as DOS gives them.
#include "host/dos/file_service.h"

namespace ditdahs::dos {

void fileService(Registers& r) {
  const auto service = static_cast<std::uint8_t>(r.ax >> 8);
  takeCriticalError();  // one that a call not made here met
  callDos(r);
  failOnCriticalError(r, service, takeCriticalError());
}

void sectorService(Registers& r) { callAbsoluteRead(r); }

}  // namespace ditdahs::dos
