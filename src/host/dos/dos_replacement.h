// New contents for a DOS file, replacing it whole or not at all.
#pragma once

#include <memory>
#include <string>

#include "common/host.h"

namespace ditdahs::dos {

// Fails before anything is written when name may not be replaced: a
// directory, a volume label, a read-only file.
std::unique_ptr<ReplacementFile> replacementFor(const std::string& name);

}  // namespace ditdahs::dos
