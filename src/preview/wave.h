// The page as a PC speaker sounds it: a WAV file of 16-bit mono samples.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "preview/page_script.h"

namespace ditdahs {

inline constexpr std::uint32_t kSampleRate = 44100;
// How every WAV file begins.
inline constexpr std::string_view kWaveMark = "RIFF";
// A RIFF file counts its bytes after the first eight in 32 bits: 36 of them
// before the samples, two a sample.
inline constexpr std::uint64_t kMostSamples = (0xFFFF'FFFFu - 36) / 2;
// After the page's last element, a second of silence: a decoder hears the
// last character end, as a listener does, instead of a sound cut off.
inline constexpr std::uint64_t kClosingSilence = kSampleRate;
// The samples of the longest page a WAV file holds, its closing silence after it.
inline constexpr std::uint64_t kMostPageSamples = kMostSamples - kClosingSilence;

// The samples of a page's sound this long (in hundredths of a second), its
// length rounded to the nearest sample; none when a WAV file cannot hold
// them and the closing silence.
std::optional<std::uint64_t> samplesFor(double hundredths);

// The samples of the WAV file of a page of this many samples: the closing
// silence after them.
inline std::uint64_t waveSamples(std::uint64_t pageSamples) {
  return pageSamples + kClosingSilence;
}

// The bytes of the WAV file of a page of this many samples.
inline std::uint64_t waveBytes(std::uint64_t pageSamples) {
  return 44 + 2 * waveSamples(pageSamples);
}

// Writes the WAV file of a page of the given number of samples to sink piece
// by piece as the page's commands arrive: a square wave at each tone's
// frequency, its edges and the starts and ends of tones ramped over a few
// samples so that nothing clicks, silence for each wait, and the closing
// silence after the last command. The samples are counted from
// the page before it is read again for its sound; when the commands sound
// longer or shorter than that, the page changed in between, and the writer
// fails through failRun with a cause that names the page.
class WaveWriter {
 public:
  using Sink = std::function<void(std::string_view)>;

  // Writes the header. page: the page's name, for the cause of a failure.
  WaveWriter(std::uint64_t samples, Sink sink, std::string page);
  void take(const PageCommand& command);
  // Writes the closing silence and what is left; fails when the commands
  // sounded shorter.
  void end();

 private:
  void play(double level);
  [[noreturn]] void failChanged() const;

  std::uint64_t samples_;
  Sink sink_;
  std::string page_;
  double elapsed_ = 0;  // hundredths, summed in the page's order
  std::uint64_t at_ = 0;
  // The speaker driven on and off, smoothed by a running mean of a few samples.
  std::array<double, 3> recent_{};
  double sum_ = 0;
  std::size_t next_ = 0;
  std::string out_;
};

}  // namespace ditdahs
