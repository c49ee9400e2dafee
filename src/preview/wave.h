// The page as a PC speaker sounds it: a WAV file of 16-bit mono samples.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "preview/page_script.h"

namespace ditdahs {

inline constexpr std::uint32_t kSampleRate = 44100;

// Samples in the whole page: its length rounded to the nearest sample.
std::uint64_t sampleCount(const PageScript& script);

// Writes the WAV file piece by piece to sink: a square wave at each tone's
// frequency, its edges and the starts and ends of tones ramped over a few
// samples so that nothing clicks, and silence for each wait. Throws
// ScriptError when the page is too long for a WAV file.
void renderWave(const PageScript& script, const std::function<void(std::string_view)>& sink);

}  // namespace ditdahs
