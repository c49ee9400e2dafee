#include "preview/wave.h"

#include <array>
#include <cmath>
#include <limits>

namespace ditdahs {
namespace {

constexpr double kSamplesPerHundredth = kSampleRate / 100.0;
constexpr double kLevel = 12000;  // of 32767: loud, and room for the ramps
constexpr int kRamp = 3;          // samples over which each edge rises or falls
constexpr std::size_t kChunk = 64 * 1024;

std::uint64_t sampleAt(double hundredths) {
  return static_cast<std::uint64_t>(std::llround(hundredths * kSamplesPerHundredth));
}

void putLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string header(std::uint64_t samples) {
  const std::uint64_t dataBytes = samples * 2;
  std::string out = "RIFF";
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

// The speaker driven on and off, smoothed by a running mean of kRamp samples.
class Speaker {
 public:
  explicit Speaker(const std::function<void(std::string_view)>& sink) : sink_(sink) {}

  void play(double level) {
    sum_ += level - recent_[next_];
    recent_[next_] = level;
    next_ = (next_ + 1) % kRamp;
    const auto sample = static_cast<std::int16_t>(std::lround(sum_ / kRamp));
    out_ += static_cast<char>(static_cast<std::uint16_t>(sample) & 0xFF);
    out_ += static_cast<char>(static_cast<std::uint16_t>(sample) >> 8);
    if (out_.size() >= kChunk) flush();
  }

  void flush() {
    sink_(out_);
    out_.clear();
  }

 private:
  const std::function<void(std::string_view)>& sink_;
  std::array<double, kRamp> recent_{};
  double sum_ = 0;
  int next_ = 0;
  std::string out_;
};

}  // namespace

std::uint64_t sampleCount(const PageScript& script) { return sampleAt(script.totalDuration); }

void renderWave(const PageScript& script, const std::function<void(std::string_view)>& sink) {
  const std::uint64_t samples = sampleCount(script);
  if (36 + samples * 2 > std::numeric_limits<std::uint32_t>::max()) {
    throw ScriptError(0, "too long for a WAV file");
  }
  sink(header(samples));
  Speaker speaker(sink);
  double elapsed = 0;
  std::uint64_t at = 0;
  for (const auto& command : script.commands) {
    elapsed += command.duration;
    const std::uint64_t end = sampleAt(elapsed);
    const double step = command.hertz / kSampleRate;  // of a period each sample
    double phase = 0;
    for (; at < end; ++at) {
      if (command.kind == PageCommand::Kind::wait) {
        speaker.play(0);
        continue;
      }
      speaker.play(phase < 0.5 ? kLevel : -kLevel);
      phase += step;
      if (phase >= 1) phase -= 1;
    }
  }
  speaker.flush();
}

}  // namespace ditdahs
