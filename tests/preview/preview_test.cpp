#include "preview/preview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "host/memory/memory_host.h"
#include "preview/page_script.h"
#include "preview/read_back.h"
#include "preview/wave.h"
#include "support/pages.h"

namespace ditdahs {
namespace {

using testing::writtenPage;

TEST(ReadBack, APageReadsBackToItsNameAtEverySpeed) {
  const std::vector<std::string> names = {"JOHN DOE",
                                          " VIP JOHN DOE",
                                          "O'BRIEN",
                                          "A.B, C?",
                                          "0123456789",
                                          "MARY  ANN",
                                          "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG",
                                          "E",
                                          "T"};
  for (const std::string speed : {"5", "13", "15", "18.75", "37.5", "50"}) {
    for (const std::string tone : {"45", "440.5", "4050"}) {
      for (const auto& name : names) {
        const ReadBack keyed = readBack(parsePageScript(writtenPage(name, speed, tone)));
        EXPECT_EQ(keyed.keys, name) << speed << " WPM, " << tone << " Hz";
      }
    }
  }
}

TEST(ReadBack, FindsTheDotAndMarksUnknownPatterns) {
  // Dashes only, then a pattern of six dots that no character has.
  const ReadBack keyed = readBack(parsePageScript(
      "TONE 500 30\r\nWAIT 10\r\nTONE 500 30\r\nWAIT 40\r\n"
      "TONE 500 10\r\nWAIT 10\r\nTONE 500 10\r\nWAIT 10\r\nTONE 500 10\r\nWAIT 10\r\n"
      "TONE 500 10\r\nWAIT 10\r\nTONE 500 10\r\nWAIT 10\r\nTONE 500 10\r\nWAIT 40\r\n"));
  EXPECT_EQ(keyed.dot, 10);
  EXPECT_EQ(keyed.keys, "M?");
  EXPECT_EQ(readBack(parsePageScript(";only comments\r\n")).keys, "");
}

TEST(PageScript, ReadsWhatRemoteAccessReads) {
  const PageScript script =
      parsePageScript(";comment\ntone   440.5    12.5 \r\n\r\n  Wait 7\nWAIT 0\n");
  ASSERT_EQ(script.commands.size(), 3u);
  EXPECT_EQ(script.commands[0].kind, PageCommand::Kind::tone);
  EXPECT_EQ(script.commands[0].hertz, 440.5);
  EXPECT_EQ(script.commands[0].duration, 12.5);
  EXPECT_EQ(script.commands[1].duration, 7);
  EXPECT_EQ(script.totalDuration, 19.5);
}

std::uint32_t word32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

std::uint16_t word16(const std::string& bytes, std::size_t at) {
  std::uint16_t value = 0;
  std::memcpy(&value, bytes.data() + at, 2);
  return value;
}

std::string waveOf(const std::string& page) {
  std::string wave;
  renderWave(parsePageScript(page), [&wave](std::string_view bytes) { wave += bytes; });
  return wave;
}

TEST(Wave, HeaderAndSampleCountFollowTheLength) {
  const std::string wave = waveOf("TONE 500 10\r\nWAIT 10.5\r\n");
  const std::uint32_t samples = 9041;  // 20.5 hundredths at 441 a hundredth, rounded
  ASSERT_EQ(wave.size(), 44u + 2 * samples);
  EXPECT_EQ(wave.substr(0, 4), "RIFF");
  EXPECT_EQ(word32(wave, 4), 36 + 2 * samples);
  EXPECT_EQ(wave.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(word32(wave, 16), 16u);
  EXPECT_EQ(word16(wave, 20), 1u);  // PCM
  EXPECT_EQ(word16(wave, 22), 1u);  // mono
  EXPECT_EQ(word32(wave, 24), 44100u);
  EXPECT_EQ(word32(wave, 28), 88200u);
  EXPECT_EQ(word16(wave, 32), 2u);
  EXPECT_EQ(word16(wave, 34), 16u);
  EXPECT_EQ(wave.substr(36, 4), "data");
  EXPECT_EQ(word32(wave, 40), 2 * samples);
  // The tone starts and ends with a ramp and the wait is silent.
  const auto sample = [&](std::size_t n) {
    return static_cast<std::int16_t>(word16(wave, 44 + 2 * n));
  };
  EXPECT_GT(sample(0), 0);
  EXPECT_LT(sample(0), sample(2));
  for (std::size_t n = 4410 + 3; n < samples; ++n) ASSERT_EQ(sample(n), 0) << n;
}

TEST(Wave, ATonesPeriodIsItsFrequency) {
  const std::string wave = waveOf("TONE 441 100\r\n");  // one second, 100 samples a period
  std::vector<std::size_t> rising;
  for (std::size_t n = 1; n < 44100; ++n) {
    const auto before = static_cast<std::int16_t>(word16(wave, 44 + 2 * (n - 1)));
    const auto now = static_cast<std::int16_t>(word16(wave, 44 + 2 * n));
    if (before < 0 && now >= 0) rising.push_back(n);
  }
  ASSERT_EQ(rising.size(), 440u);  // every period but the first, which starts high
  for (std::size_t i = 1; i < rising.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(rising[i] - rising[i - 1]), 100.0, 1.0);
  }
}

class PreviewTest : public ::testing::Test {
 protected:
  int preview(std::vector<std::string> arguments) {
    host.commandLine = std::move(arguments);
    return runPreview(host);
  }

  MemoryHost host;
};

TEST_F(PreviewTest, PrintsWhatThePagePlaysAndWritesTheWave) {
  host.files["/BBS/PAGE.RA"].bytes = writtenPage(" VIP JOHN DOE", "15", "500");
  EXPECT_EQ(preview({"PAGE.RA", "page.wav"}), kPreviewOk);
  EXPECT_EQ(host.output,
            "Tones: 30\nPauses: 46\nLength: 13.60 seconds\nDot: 10 hundredths of a second\n"
            "Keys:  VIP JOHN DOE\nWrote page.wav: 599760 samples at 44100 Hz\n");
  ASSERT_TRUE(host.files.contains("/BBS/page.wav"));
  EXPECT_EQ(host.files.at("/BBS/page.wav").bytes.size(), 44u + 2 * 599760);
  EXPECT_EQ(host.files.size(), 2u);
}

TEST_F(PreviewTest, WithoutAnOutputFileWritesNothing) {
  host.files["/BBS/PAGE.RA"].bytes = ";comments only\r\n;\r\n";
  EXPECT_EQ(preview({"PAGE.RA"}), kPreviewOk);
  EXPECT_EQ(host.output, "Tones: 0\nPauses: 0\nLength: 0.00 seconds\nDot: none\nKeys: \n");
  EXPECT_EQ(host.files.size(), 1u);
}

TEST_F(PreviewTest, AnEmptyPageIsASilentWave) {
  host.files["/BBS/PAGE.RA"].bytes = ";comments only\r\n";
  EXPECT_EQ(preview({"PAGE.RA", "silent.wav"}), kPreviewOk);
  EXPECT_EQ(host.files.at("/BBS/silent.wav").bytes.size(), 44u);
}

TEST_F(PreviewTest, AWrongCommandLineGetsTheUsage) {
  EXPECT_TRUE(previewUsage().starts_with("Usage: ditdahs-preview PAGE.RA [OUTPUT.wav]\n"));
  EXPECT_EQ(preview({}), kPreviewFailed);
  EXPECT_EQ(preview({"a", "b", "c"}), kPreviewFailed);
  EXPECT_NE(host.errors.find("Usage:"), std::string::npos);
}

struct BadPage {
  std::string bytes;
  int line;
  std::string message;
};

class PreviewRejects : public PreviewTest, public ::testing::WithParamInterface<BadPage> {};

TEST_P(PreviewRejects, WithTheLineAndNoFileLeft) {
  host.files["/BBS/PAGE.RA"].bytes = GetParam().bytes;
  EXPECT_EQ(preview({"PAGE.RA", "page.wav"}), kPreviewFailed);
  const std::string where = "ditdahs-preview: PAGE.RA:" + std::to_string(GetParam().line) + ": ";
  EXPECT_TRUE(host.errors.starts_with(where)) << host.errors;
  EXPECT_NE(host.errors.find(GetParam().message), std::string::npos) << host.errors;
  EXPECT_EQ(host.output, "");
  EXPECT_EQ(host.files.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PreviewRejects,
    ::testing::Values(BadPage{"BEEP 500 10\r\n", 1, "not a comment, TONE or WAIT"},
                      BadPage{";c\r\nTONE 500\r\n", 2,
                              "TONE takes a frequency and a duration, not 1"},
                      BadPage{"TONE 500 10 10\r\n", 1, "not 3 fields"},
                      BadPage{"WAIT\r\n", 1, "WAIT takes a duration, not 0"},
                      BadPage{"WAIT 10\r\nWAIT 10 20\r\n", 2, "not 2 fields"},
                      BadPage{"TONE abc 10\r\n", 1, "the frequency \"abc\" is not a number"},
                      BadPage{"WAIT 1e3\r\n", 1, "is not a number"},
                      BadPage{"WAIT 1.2.3\r\n", 1, "is not a number"},
                      BadPage{"TONE 44 10\r\n", 1, "outside 45 to 4050"},
                      BadPage{"TONE 4051 10\r\n", 1, "outside 45 to 4050"},
                      BadPage{"WAIT 10\nWAIT 10\nWAIT -5\n", 3, "a negative duration"},
                      BadPage{"WAIT 60000.5\r\n", 1, "over ten minutes"},
                      BadPage{std::string("WAIT 10\r\nWA\0IT 10\r\n", 18), 2, "not a text file"}));

TEST_F(PreviewTest, AMissingPageAndAFailedWriteLeaveNoFile) {
  EXPECT_EQ(preview({"NONE.RA", "page.wav"}), kPreviewFailed);
  EXPECT_NE(host.errors.find("NONE.RA"), std::string::npos);
  EXPECT_TRUE(host.files.empty());

  host.files["/BBS/PAGE.RA"].bytes = writtenPage("SOS", "15", "500");
  host.failOn(FileOperation::write, 3);
  EXPECT_EQ(preview({"PAGE.RA", "page.wav"}), kPreviewFailed);
  EXPECT_EQ(host.files.size(), 1u);
}

TEST_F(PreviewTest, RunningOutOfMemoryIsAFailureLikeAnyOther) {
  host.files["/BBS/PAGE.RA"].bytes = writtenPage("SOS", "15", "500");
  for (const FileOperation operation : {FileOperation::read, FileOperation::write}) {
    host.errors.clear();
    host.exhaustMemoryOn(operation);
    EXPECT_EQ(preview({"PAGE.RA", "page.wav"}), kPreviewFailed);
    EXPECT_EQ(host.errors, "ditdahs-preview: Not enough memory\n");
    EXPECT_EQ(host.files.size(), 1u);
  }
}

}  // namespace
}  // namespace ditdahs
