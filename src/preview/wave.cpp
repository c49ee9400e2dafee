#include "preview/wave.h"

#include <cmath>

#include "common/failure.h"

namespace ditdahs {
namespace {

constexpr double kSamplesPerHundredth = kSampleRate / 100.0;
constexpr double kLevel = 12000;  // of 32767: loud, and room for the ramps
constexpr std::size_t kChunk = 64 * 1024;

void putLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string header(std::uint64_t samples) {
  const std::uint64_t dataBytes = samples * 2;
  std::string out(kWaveMark);
  putLittleEndian(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  putLittleEndian(out, 16, 4);  // the size of this chunk
  putLittleEndian(out, 1, 2);   // PCM
  putLittleEndian(out, 1, 2);   // mono
  putLittleEndian(out, kSampleRate, 4);
  putLittleEndian(out, kSampleRate * 2, 4);  // bytes a second
  putLittleEndian(out, 2, 2);                // bytes a sample
  putLittleEndian(out, 16, 2);               // bits a sample
  out += "data";
  putLittleEndian(out, dataBytes, 4);
  return out;
}

}  // namespace

std::optional<std::uint64_t> samplesFor(double hundredths) {
  // Compared before it is converted, so that no length is too large to ask about.
  const double samples = hundredths * kSamplesPerHundredth;
  if (!(samples < static_cast<double>(kMostPageSamples) + 0.5)) return std::nullopt;
  return static_cast<std::uint64_t>(std::llround(samples));
}

WaveWriter::WaveWriter(std::uint64_t samples, Sink sink, std::string page)
    : samples_(samples), sink_(std::move(sink)), page_(std::move(page)) {
  out_.reserve(kChunk + 2);
  sink_(header(waveSamples(samples)));
}

void WaveWriter::take(const PageCommand& command) {
  elapsed_ += command.duration;
  const auto end = samplesFor(elapsed_);
  if (!end || *end > samples_) failChanged();
  const double step = command.hertz / kSampleRate;  // of a period each sample
  double phase = 0;
  for (; at_ < *end; ++at_) {
    if (command.kind == PageCommand::Kind::wait) {
      play(0);
      continue;
    }
    play(phase < 0.5 ? kLevel : -kLevel);
    phase += step;
    if (phase >= 1) phase -= 1;
  }
}

void WaveWriter::end() {
  if (at_ != samples_) failChanged();
  for (std::uint64_t n = 0; n < kClosingSilence; ++n) play(0);
  sink_(out_);
  out_.clear();
}

void WaveWriter::failChanged() const { failRun(page_ + ": changed while it was read"); }

void WaveWriter::play(double level) {
  sum_ += level - recent_[next_];
  recent_[next_] = level;
  next_ = (next_ + 1) % recent_.size();
  const auto sample =
      static_cast<std::int16_t>(std::lround(sum_ / static_cast<double>(recent_.size())));
  out_ += static_cast<char>(static_cast<std::uint16_t>(sample) & 0xFF);
  out_ += static_cast<char>(static_cast<std::uint16_t>(sample) >> 8);
  if (out_.size() >= kChunk) {
    sink_(out_);
    out_.clear();
  }
}

}  // namespace ditdahs
