// ditdahs-preview: hear a page before a caller does.
#pragma once

#include "common/host.h"

namespace ditdahs {

inline constexpr int kPreviewOk = 0;
inline constexpr int kPreviewFailed = 2;

// What ditdahs-preview --help prints.
std::string_view previewUsage();

// ditdahs-preview PAGE.RA [OUTPUT.wav]: prints what the page plays and keys,
// and writes it as a WAV file when an output is named.
int runPreview(Host& host);

}  // namespace ditdahs
