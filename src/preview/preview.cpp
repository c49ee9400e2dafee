#include "preview/preview.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/failure.h"
#include "preview/page_script.h"
#include "preview/read_back.h"
#include "preview/wave.h"

namespace ditdahs {
namespace {

constexpr std::size_t kLargestPage = 256u * 1024 * 1024;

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
    "and the exit status is 2.\n"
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

std::string readWhole(Host& host, const HostPath& path) {
  const auto file = host.openForReading(path);
  std::string bytes;
  for (std::string_view got = file->read(); !got.empty(); got = file->read()) {
    bytes.append(got);
    if (bytes.size() > kLargestPage) throw ScriptError(0, "too large for a page file");
  }
  file->close();
  return bytes;
}

std::string summary(const PageScript& script) {
  int tones = 0;
  for (const auto& command : script.commands) tones += command.kind == PageCommand::Kind::tone;
  const auto pauses = static_cast<int>(script.commands.size()) - tones;
  const ReadBack keyed = readBack(script);
  std::string text = "Tones: " + std::to_string(tones) + "\n";
  text += "Pauses: " + std::to_string(pauses) + "\n";
  text += format("Length: %.2f seconds\n", script.totalDuration / 100);
  text += keyed.dot > 0 ? format("Dot: %g hundredths of a second\n", keyed.dot) : "Dot: none\n";
  text += "Keys: " + keyed.keys + "\n";
  return text;
}

}  // namespace

int runPreview(Host& host) {
  const auto arguments = host.arguments();
  if (arguments.empty() || arguments.size() > 2) {
    host.writeError("ditdahs-preview: give a page file, and a WAV file to write if you like\n");
    host.writeError(kUsage);
    return kPreviewFailed;
  }
  // Both are this system's own paths, taken exactly as given.
  const HostPath pagePath(arguments[0]);
  std::string where = arguments[0];
  int status = kPreviewFailed;
  auto preview = [&] {
    try {
      PageScript script;
      try {
        script = parsePageScript(readWhole(host, pagePath));
      } catch (const ScriptError& error) {
        if (error.line() > 0) where += ":" + std::to_string(error.line());
        throw;
      }
      if (arguments.size() == 2) {
        where = arguments[1];
        const auto wave = host.replaceFile(HostPath(arguments[1]));
        renderWave(script, [&wave](std::string_view bytes) { wave->write(bytes); });
        wave->commit();
      }
      host.writeOutput(summary(script));
      if (arguments.size() == 2) {
        host.writeOutput("Wrote " + arguments[1] + ": " + std::to_string(sampleCount(script)) +
                         " samples at 44100 Hz\n");
      }
      status = kPreviewOk;
    } catch (const ScriptError& error) {
      host.writeError("ditdahs-preview: " + where + ": " + error.what() + "\n");
    }
  };
  // A failure of the system's names its file itself.
  std::string cause;
  if (!runTrapped(preview, cause)) host.writeError("ditdahs-preview: " + cause + "\n");
  return status;
}

}  // namespace ditdahs
