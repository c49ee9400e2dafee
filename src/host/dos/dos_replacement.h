// New contents for a DOS file, replacing it whole or not at all.
#pragma once

#include <memory>
#include <string>

#include "common/host.h"
#include "host/dos/dos_file.h"

namespace ditdahs::dos {

// Fails before anything is written when name may not be replaced: a
// directory, a volume label, a read-only file. The drive is taken through
// drives, which must outlive the replacement; what earlier runs left beside
// name is swept first (clearLeftovers).
std::unique_ptr<ReplacementFile> replacementFor(const std::string& name, DriveMap& drives);

}  // namespace ditdahs::dos
