// The file services as DOS gives them.
#include "host/dos/file_service.h"

namespace ditdahs::dos {

void fileService(Registers& r) { callDos(r); }

}  // namespace ditdahs::dos
