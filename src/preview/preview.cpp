#include "preview/preview.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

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
    "  --help     this text\n"
    "  --version  the version and the licence\n"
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

// One pass through the page, each command handed to take as its line ends.
void readPage(InputFile& file, const PageReader::Take& take) {
  PageReader reader(take);
  for (std::string_view got = file.read(); !got.empty(); got = file.read()) reader.read(got);
  reader.end();
  file.close();
}

std::string summaryText(const PageSummary& summary, const std::string& keys) {
  std::string text = "Tones: " + std::to_string(summary.tones) + "\n";
  text += "Pauses: " + std::to_string(summary.pauses) + "\n";
  text += format("Length: %.2f seconds\n", summary.length / 100);
  text += summary.dot > 0 ? format("Dot: %g hundredths of a second\n", summary.dot) : "Dot: none\n";
  text += "Keys: " + keys + "\n";
  return text;
}

}  // namespace

// The page is read twice, so that nothing held grows with it: once for what
// it plays, its length first of all, which the WAV file's header needs, and
// its dot; then for the text it keys and its sound. Between the two it may
// have changed: the second reading must count what the first did.
int runPreview(Host& host) {
  const auto arguments = host.arguments();
  if (arguments.empty() || arguments.size() > 2) {
    host.writeError("ditdahs-preview: give a page file, and a WAV file to write if you like\n");
    host.writeError(kUsage);
    return kPreviewFailed;
  }
  // Both are this system's own paths, taken exactly as given.
  const HostPath pagePath(arguments[0]);
  const bool writing = arguments.size() == 2;
  const HostPath wavePath(writing ? arguments[1] : std::string());
  std::string where = arguments[0];
  int status = kPreviewFailed;
  auto preview = [&] {
    try {
      const auto openPage = [&] {
        auto file = host.openForReading(pagePath);
        if (writing && file->sameFileAs(wavePath)) {
          where = arguments[1];
          throw ScriptError(0, "is the page itself; name another file for its sound");
        }
        return file;
      };
      PageCounter counter;
      readPage(*openPage(), [&counter](const PageCommand& command) { counter.take(command); });
      const PageSummary summary = counter.summary();
      const auto samples = samplesFor(summary.length);
      if (writing && !samples) {
        throw ScriptError(0, format("a sound of %.2f seconds", summary.length / 100) +
                                 format(", longer than a WAV file holds (%.2f seconds)",
                                        static_cast<double>(kMostSamples) / kSampleRate));
      }

      PageCounter again;
      KeyReader keys(summary.dot);
      std::unique_ptr<ReplacementFile> wave;
      std::optional<WaveWriter> writer;
      const auto file = openPage();
      if (writing) {
        wave = host.replaceFile(wavePath);
        wave->reserve(waveBytes(*samples));
        writer.emplace(*samples, [&wave](std::string_view bytes) { wave->write(bytes); });
      }
      readPage(*file, [&](const PageCommand& command) {
        again.take(command);
        keys.take(command);
        if (writer) writer->take(command);
      });
      if (again.summary() != summary) throw ScriptError(0, "changed while it was read");
      if (writer) {
        writer->end();
        wave->commit();
      }
      host.writeOutput(summaryText(summary, keys.end()));
      if (writing) {
        host.writeOutput("Wrote " + arguments[1] + ": " + std::to_string(*samples) +
                         " samples at 44100 Hz\n");
      }
      status = kPreviewOk;
    } catch (const ScriptError& error) {
      if (error.line() > 0) where += ":" + std::to_string(error.line());
      host.writeError("ditdahs-preview: " + where + ": " + error.what() + "\n");
    }
  };
  // A failure of the system's names its file itself.
  std::string cause;
  if (!runTrapped(preview, cause)) host.writeError("ditdahs-preview: " + cause + "\n");
  return status;
}

}  // namespace ditdahs
