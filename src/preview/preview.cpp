#include "preview/preview.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/failure.h"
#include "preview/page_script.h"
#include "preview/read_back.h"
#include "preview/wave.h"

namespace ditdahs {
namespace {

constexpr std::string_view kUsage =
    "Usage: ditdahs-preview PAGE.RA [OUTPUT.wav]\n"
    "\n"
    "Reads a RemoteAccess page file and prints the number of tones and pauses,\n"
    "the total length, the dot length and the text the page keys, read back\n"
    "from its timing alone. With OUTPUT.wav it also writes the page as a PC\n"
    "speaker sounds it: a square wave at each tone, 16-bit mono at 44,100\n"
    "samples a second. The file is replaced whole or not at all.\n"
    "\n"
    "A page that RemoteAccess could not play is reported with its line number,\n"
    "and the exit status is 2; so is a sound too long for a WAV file (more than\n"
    "13 hours 31 minutes) and an OUTPUT.wav that is the page file itself.\n"
    "\n"
    "  /?, -h, --help  this text\n"
    "  --version       the version and the licence\n"
    "\n"
    "See ditdahs-preview(1).\n";

}  // namespace

std::string_view previewUsage() { return kUsage; }

namespace {

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// The files of one preview: both are this system's own paths, taken exactly
// as given, each looked up once.
struct PreviewFiles {
  std::string page;
  std::optional<std::string> wave;
  std::unique_ptr<Place> pagePlace;
  std::unique_ptr<Place> wavePlace;  // until the sound's replacement takes it
};

// Opens the page, which must not be the file its sound goes to.
std::unique_ptr<InputFile> openPage(Files& disk, const PreviewFiles& files) {
  auto file = disk.openForReading(*files.pagePlace);
  if (files.wavePlace && file->sameFileAs(*files.wavePlace)) {
    failRun(*files.wave + ": is the page itself; name another file for its sound");
  }
  return file;
}

// One pass through the page, each command handed to take as its line ends.
void readPage(InputFile& file, const PreviewFiles& files, const PageReader::Take& take) {
  PageReader reader(files.page, take);
  for (std::string_view got = file.read(); !got.empty(); got = file.read()) reader.read(got);
  reader.end();
  file.close();
}

// The first reading: what the page plays.
PageSummary countPage(Files& disk, const PreviewFiles& files) {
  PageCounter counter;
  readPage(*openPage(disk, files), files,
           [&counter](const PageCommand& command) { counter.take(command); });
  return counter.summary();
}

// The samples of the page's sound, which a WAV file must be able to hold.
std::uint64_t samplesOf(const PreviewFiles& files, const PageSummary& summary) {
  const auto samples = samplesFor(summary.length);
  if (!samples) {
    failRun(files.page + ": " + format("a sound of %.2f seconds", summary.length / 100) +
            format(", longer than a WAV file holds (%.2f seconds)",
                   static_cast<double>(kMostPageSamples) / kSampleRate));
  }
  return *samples;
}

// The second reading: the text the page keys, read back with the dot the
// first found, and, when a WAV file is named, its sound, replacing that file
// whole. The page must count what it did the first time.
std::string keysAndSound(Files& disk, PreviewFiles& files, const PageSummary& summary) {
  PageCounter again;
  KeyReader keys(summary.dot);
  std::unique_ptr<ReplacementFile> wave;
  std::optional<WaveWriter> writer;
  const auto file = openPage(disk, files);
  if (files.wave) {
    const std::uint64_t samples = samplesOf(files, summary);
    wave = disk.replaceFile(std::move(files.wavePlace), kWaveMark);
    wave->reserve(waveBytes(samples));
    writer.emplace(
        samples, [&wave](std::string_view bytes) { wave->write(bytes); }, files.page);
  }
  readPage(*file, files, [&](const PageCommand& command) {
    again.take(command);
    keys.take(command);
    if (writer) writer->take(command);
  });
  if (again.summary() != summary) failRun(files.page + ": changed while it was read");
  if (writer) {
    writer->end();
    const Committed committed = wave->commit();
    if (!committed.problem.empty()) {
      failRun(committed.problem + " (" + *files.wave + " is written" +
              (committed.mayNotSurviveACrash ? ", but may not survive a crash)" : ")"));
    }
  }
  return keys.end();
}

std::string summaryText(const PageSummary& summary, const std::string& keys) {
  std::string text = "Tones: " + std::to_string(summary.tones) + "\n";
  text += "Pauses: " + std::to_string(summary.pauses) + "\n";
  text += format("Length: %.2f seconds\n", summary.length / 100);
  text += summary.dot > 0 ? format("Dot: %g hundredths of a second\n", summary.dot) : "Dot: none\n";
  text += "Keys: " + keys + "\n";
  return text;
}

// The page is read twice, so that nothing held grows with it: once for what
// it plays, its length first of all, which the WAV file's header needs, and
// its dot; then for the text it keys and its sound.
void previewPage(Host& host, PreviewFiles& files) {
  files.pagePlace = host.placeOfPath(files.page);
  if (files.wave) files.wavePlace = host.placeOfPath(*files.wave);
  const PageSummary summary = countPage(host, files);
  const std::string keys = keysAndSound(host, files, summary);
  host.writeOutput(summaryText(summary, keys));
  if (files.wave) {
    host.writeOutput("Wrote " + *files.wave + ": " +
                     std::to_string(waveSamples(*samplesFor(summary.length))) +
                     " samples at 44100 Hz\n");
  }
}

}  // namespace

int runPreview(Host& host) {
  const auto arguments = host.arguments();
  if (arguments.empty() || arguments.size() > 2) {
    host.writeError("ditdahs-preview: give a page file, and a WAV file to write if you like\n");
    host.writeError(kUsage);
    return kPreviewFailed;
  }
  PreviewFiles files{arguments[0], std::nullopt, nullptr, nullptr};
  if (arguments.size() == 2) files.wave = arguments[1];
  auto preview = [&] { previewPage(host, files); };
  std::string cause;  // names its file
  if (runTrapped(preview, cause)) return kPreviewOk;
  host.writeError("ditdahs-preview: " + cause + "\n");
  return kPreviewFailed;
}

}  // namespace ditdahs
