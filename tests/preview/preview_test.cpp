#include "preview/preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "host/memory/memory_host.h"
#include "preview/page_script.h"
#include "preview/read_back.h"
#include "preview/wave.h"
#include "support/failing.h"
#include "support/pages.h"

namespace ditdahs {
namespace {

using testing::writtenPage;

// The commands of a page read in pieces of the given size.
std::vector<PageCommand> commandsOf(std::string_view page, std::size_t piece = 1 << 16) {
  std::vector<PageCommand> commands;
  PageReader reader("PAGE.RA",
                    [&commands](const PageCommand& command) { commands.push_back(command); });
  for (std::size_t at = 0; at < page.size(); at += piece) reader.read(page.substr(at, piece));
  reader.end();
  return commands;
}

PageSummary summaryOf(std::string_view page) {
  PageCounter counter;
  for (const auto& command : commandsOf(page)) counter.take(command);
  return counter.summary();
}

std::string keysOf(std::string_view page) {
  KeyReader keys(summaryOf(page).dot);
  for (const auto& command : commandsOf(page)) keys.take(command);
  return keys.end();
}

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
        EXPECT_EQ(keysOf(writtenPage(name, speed, tone)), name)
            << speed << " WPM, " << tone << " Hz";
      }
    }
  }
}

TEST(ReadBack, FindsTheDotAndMarksUnknownPatterns) {
  // Dashes only, then a pattern of six dots that no character has.
  const std::string page =
      "TONE 500 30\r\nWAIT 10\r\nTONE 500 30\r\nWAIT 40\r\n"
      "TONE 500 10\r\nWAIT 10\r\nTONE 500 10\r\nWAIT 10\r\nTONE 500 10\r\nWAIT 10\r\n"
      "TONE 500 10\r\nWAIT 10\r\nTONE 500 10\r\nWAIT 10\r\nTONE 500 10\r\nWAIT 40\r\n";
  EXPECT_EQ(summaryOf(page).dot, 10);
  EXPECT_EQ(keysOf(page), "M?");
  EXPECT_EQ(keysOf(";only comments\r\nWAIT 100\r\n"), "");
  // Without a wait right after a tone the last stretch of sound is the dot.
  EXPECT_EQ(summaryOf("TONE 500 20\r\nTONE 800 10\r\nWAIT 0\r\n").dot, 30);
  EXPECT_EQ(summaryOf("TONE 500 20\r\nWAIT 0\r\nTONE 800 10\r\nWAIT 5\r\n").dot, 5);
}

TEST(ReadBack, NothingKeptGrowsWithThePageButTheTextKeyed) {
  // A thousand dots with no pause between characters is one pattern, and no
  // character: it reads back as one "?".
  std::string dots;
  for (int i = 0; i < 1000; ++i) dots += "TONE 500 10\r\nWAIT 10\r\n";
  EXPECT_EQ(keysOf(dots + "WAIT 30\r\n"), "?");
  // A silence of a hundred thousand dots reads back as at most 100 blanks,
  // one of twenty-four dots as four.
  const std::string e = "TONE 500 10\r\nWAIT 10\r\n";
  EXPECT_EQ(keysOf(e + "WAIT 60000\r\nWAIT 60000\r\nWAIT 60000\r\n" + e),
            "E" + std::string(kMostBlanks, ' ') + "E");
  EXPECT_EQ(keysOf(e + "WAIT 240\r\n" + e), "E    E");
}

TEST(PageScript, ReadsWhatRemoteAccessReads) {
  const auto commands = commandsOf(";comment\ntone   440.5    12.5 \r\n\r\n  Wait 7\nWAIT 0\n");
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].kind, PageCommand::Kind::tone);
  EXPECT_EQ(commands[0].hertz, 440.5);
  EXPECT_EQ(commands[0].duration, 12.5);
  EXPECT_EQ(commands[1].duration, 7);
  EXPECT_EQ(summaryOf(";comment\ntone 440.5 12.5\nWAIT 7\n").length, 19.5);
}

TEST(PageScript, ThePiecesTheBytesArriveInDoNotMatter) {
  const std::vector<std::string> pages = {
      writtenPage(" VIP JOHN DOE", "18.75", "440.5"),
      ";a\r\r\nWAIT 1\r\n\r\n;\rTONE 45 2\n\r\n \t \r\nWAIT 3\r",
      "WAIT 1\n" + std::string(100000, ' ') + "WAIT" + std::string(70000, '\t') + "2 \r\n",
      ";" + std::string(200000, 'x') + "\r\nTONE 4050 .5",
  };
  for (const auto& page : pages) {
    const auto whole = commandsOf(page, page.size());
    EXPECT_FALSE(whole.empty());
    for (const std::size_t piece : {1u, 2u, 3u, 7u, 4096u}) {
      EXPECT_EQ(commandsOf(page, piece), whole) << piece;
    }
  }
  // A carriage return that is not a line end belongs to its line.
  EXPECT_EQ(testing::failureOf([] { commandsOf("\r;\n"); }),
            "PAGE.RA:1: not a comment, TONE or WAIT: \"\r;\"");
  EXPECT_EQ(testing::failureOf([] { commandsOf("WAIT 10\r\r\n", 1); }),
            "PAGE.RA:1: the duration \"10\r\" is not a number");
}

// A field as the C library reads the whole of it.
double libraryValue(const std::string& field) { return std::strtod(field.c_str(), nullptr); }

TEST(PageScript, ANumberOfAnyLengthHasTheValueOfItsDigits) {
  // The halfway point between two doubles next to 100 (100 + 2^-47), then
  // digits past it that decide which way it rounds, far beyond those kept.
  const std::string halfway = "100.00000000000000710542735760100185871124267578125";
  const std::vector<std::string> numbers = {
      std::string(5000, '0') + "12.5",
      "0." + std::string(3000, '0') + "5",
      "-0." + std::string(3000, '0'),
      "+" + std::string(900, '3') + "e",
      halfway,
      halfway + std::string(2000, '0'),
      halfway + std::string(2000, '0') + "1",
      "59999." + std::string(1000, '9'),
      "0.1" + std::string(799, '0') + "9",
      "440.1234",
      "0.3",
      "59999.99",
      "-.0000000000000000000001",
      "123456789012345",
      "1234567890123456",
      "9007199254740993",
      "0.1e",
      "5.",
      "+5",
  };
  for (const auto& number : numbers) {
    NumberField field;
    for (std::size_t at = 0; at < number.size(); at += 7) field.add(number.substr(at, 7));
    const std::string digits = number.back() == 'e' ? number.substr(0, number.size() - 1) : number;
    EXPECT_EQ(field.isNumber(), number.back() != 'e') << number.substr(0, 20);
    if (field.isNumber()) {
      EXPECT_EQ(field.value(), libraryValue(digits)) << number.substr(0, 20);
    }
  }
  EXPECT_NE(libraryValue(halfway + std::string(2000, '0') + "1"), libraryValue(halfway));
  // A long field is quoted by its first bytes.
  EXPECT_EQ(testing::failureOf([] { commandsOf("WAIT 1" + std::string(100, 'x') + "\r\n"); }),
            "PAGE.RA:1: the duration \"1" + std::string(31, 'x') + "...\" is not a number");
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
  WaveWriter writer(
      *samplesFor(summaryOf(page).length), [&wave](std::string_view bytes) { wave += bytes; },
      "PAGE.RA");
  for (const auto& command : commandsOf(page)) writer.take(command);
  writer.end();
  return wave;
}

TEST(Wave, HeaderAndSampleCountFollowTheLength) {
  const std::string wave = waveOf("TONE 500 10\r\nWAIT 10.5\r\n");
  // 20.5 hundredths at 441 a hundredth, rounded, and a second of silence.
  const std::uint32_t samples = 9041 + 44100;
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

// The last element is heard to its end: a second of silence follows it, the
// tone's ramp down within it.
TEST(Wave, EndsInASecondOfSilence) {
  const std::string wave = waveOf("TONE 441 10\r\n");
  const auto sample = [&](std::size_t n) {
    return static_cast<std::int16_t>(word16(wave, 44 + 2 * n));
  };
  ASSERT_EQ(wave.size(), 44u + 2 * (4410 + 44100));
  EXPECT_NE(sample(4409), 0);
  for (std::size_t n = 4410 + 3; n < 4410 + 44100; ++n) ASSERT_EQ(sample(n), 0) << n;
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

TEST(Wave, HoldsWhatA32BitRiffFileCan) {
  // The largest: 36 bytes and two a sample within 2^32 - 1, the page's
  // sound and its closing second of silence.
  ASSERT_EQ(kMostSamples, 2147483629u);
  ASSERT_EQ(kMostPageSamples, 2147483629u - 44100);
  const std::vector<std::pair<double, std::optional<std::uint64_t>>> lengths = {
      {0, 0},
      {20.5, 9041},
      {4869477.3911, 2147439529},    // 2147439529.475 samples
      {4869477.3912, std::nullopt},  // 2147439529.519
      {60000.0 * 1e12, std::nullopt},
      {1e300, std::nullopt},
  };
  for (const auto& [hundredths, samples] : lengths) EXPECT_EQ(samplesFor(hundredths), samples);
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
            "Keys:  VIP JOHN DOE\nWrote page.wav: 643860 samples at 44100 Hz\n");
  ASSERT_TRUE(host.files.contains("/BBS/page.wav"));
  EXPECT_EQ(host.files.at("/BBS/page.wav").bytes.size(), 44u + 2 * 643860);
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
  EXPECT_EQ(host.files.at("/BBS/silent.wav").bytes, waveOf(";comments only\r\n"));
  EXPECT_EQ(host.files.at("/BBS/silent.wav").bytes.size(), 44u + 2 * 44100);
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

TEST_F(PreviewTest, APageWhoseLastLineHasNoLineEndIsReadToItsEnd) {
  host.files["/BBS/PAGE.RA"].bytes = ";page\r\nTONE 500 10\r\nWAIT 10";
  EXPECT_EQ(preview({"PAGE.RA", "page.wav"}), kPreviewOk);
  EXPECT_TRUE(host.output.starts_with("Tones: 1\nPauses: 1\nLength: 0.20 seconds\n"))
      << host.output;
}

// Both readings close the page, and the sound's room is set aside before a
// byte of it is written, so that a disk too full for it fails at once.
TEST_F(PreviewTest, ClosesThePageAndSetsTheSoundsRoomAsideFirst) {
  host.files["/BBS/PAGE.RA"].bytes = writtenPage("SOS", "15", "500");
  EXPECT_EQ(preview({"PAGE.RA", "page.wav"}), kPreviewOk);
  const auto& done = host.operations;
  const auto count = [&](FileOperation operation) {
    return std::count(done.begin(), done.end(), operation);
  };
  EXPECT_EQ(count(FileOperation::openForReading), 2);
  EXPECT_EQ(count(FileOperation::closeInput), 2);
  const auto reserved = std::find(done.begin(), done.end(), FileOperation::reserve);
  EXPECT_LT(reserved, std::find(done.begin(), done.end(), FileOperation::write));

  host = MemoryHost();
  host.files["/BBS/PAGE.RA"].bytes = writtenPage("SOS", "15", "500");
  host.failOn(FileOperation::reserve);
  EXPECT_EQ(preview({"PAGE.RA", "page.wav"}), kPreviewFailed);
  EXPECT_EQ(host.errors, "ditdahs-preview: Injected fault\n");
  EXPECT_EQ(host.files.size(), 1u);
}

// The sound's file has its name when what follows fails: the preview says
// so in words of its own, of a sound and not of a page.
TEST_F(PreviewTest, AFailureOnceTheSoundHasItsNameSaysItIsWritten) {
  host.files["/BBS/PAGE.RA"].bytes = writtenPage("SOS", "15", "500");
  host.afterCommit = {"Cannot write the folder /BBS: Input/output error", true, false};
  EXPECT_EQ(preview({"PAGE.RA", "sos.wav"}), kPreviewFailed);
  EXPECT_EQ(host.errors,
            "ditdahs-preview: Cannot write the folder /BBS: Input/output error (sos.wav is "
            "written, but may not survive a crash)\n");
  EXPECT_EQ(host.files.at("/BBS/sos.wav").bytes.substr(0, 4), "RIFF");
}

TEST_F(PreviewTest, AMissingPageAndAFailedWriteLeaveNoFile) {
  EXPECT_EQ(preview({"NONE.RA", "page.wav"}), kPreviewFailed);
  EXPECT_NE(host.errors.find("NONE.RA"), std::string::npos);
  EXPECT_TRUE(host.files.empty());

  host.files["/BBS/PAGE.RA"].bytes = writtenPage("SOS", "15", "500");
  host.failOn(FileOperation::write, 3);
  EXPECT_EQ(preview({"PAGE.RA", "page.wav"}), kPreviewFailed);
  EXPECT_EQ(host.files.size(), 1u);
}

TEST_F(PreviewTest, NeverWritesItsSoundOverThePage) {
  const std::string page = writtenPage("SOS", "15", "500");
  host.files["/BBS/PAGE.RA"].bytes = page;
  host.otherNames["/BBS/LINK.WAV"] = "/BBS/PAGE.RA";
  for (const std::string output : {"PAGE.RA", "/BBS/PAGE.RA", "LINK.WAV"}) {
    host.errors.clear();
    host.operations.clear();
    EXPECT_EQ(preview({"PAGE.RA", output}), kPreviewFailed);
    EXPECT_EQ(host.errors, "ditdahs-preview: " + output +
                               ": is the page itself; name another file for its sound\n");
    EXPECT_EQ(std::count(host.operations.begin(), host.operations.end(), FileOperation::replace),
              0);
    EXPECT_EQ(host.files.at("/BBS/PAGE.RA").bytes, page);
    EXPECT_EQ(host.files.size(), 1u);
  }
  host = MemoryHost();
  host.files["/BBS/PAGE.RA"].bytes = page;
  host.failOn(FileOperation::identify);
  EXPECT_EQ(preview({"PAGE.RA", "page.wav"}), kPreviewFailed);
  EXPECT_EQ(host.errors, "ditdahs-preview: Injected fault\n");
  EXPECT_EQ(host.files.size(), 1u);
  EXPECT_EQ(preview({"PAGE.RA", "page.wav"}), kPreviewOk);
  EXPECT_TRUE(host.files.contains("/BBS/page.wav"));
}

TEST_F(PreviewTest, ASoundLongerThanAWaveFileHoldsIsRefusedBeforeAnyFile) {
  std::string page = ";82 times ten minutes\r\n";
  for (int i = 0; i < 82; ++i) page += "WAIT 60000\r\n";
  host.files["/BBS/PAGE.RA"].bytes = page;
  EXPECT_EQ(preview({"PAGE.RA", "long.wav"}), kPreviewFailed);
  EXPECT_EQ(host.errors,
            "ditdahs-preview: PAGE.RA: a sound of 49200.00 seconds, longer than a WAV file holds "
            "(48694.77 seconds)\n");
  EXPECT_EQ(std::count(host.operations.begin(), host.operations.end(), FileOperation::replace), 0);
  EXPECT_EQ(host.files.size(), 1u);
  // Read without a WAV file, it is a page like any other.
  EXPECT_EQ(preview({"PAGE.RA"}), kPreviewOk);
  EXPECT_NE(host.output.find("Pauses: 82\nLength: 49200.00 seconds\n"), std::string::npos);
}

// A host whose page is another by the time it is opened again.
class ChangingHost : public MemoryHost {
 public:
  std::unique_ptr<InputFile> openForReading(const Place& place) override {
    if (++opens == 2) files["/BBS/PAGE.RA"].bytes = changed;
    return MemoryHost::openForReading(place);
  }
  std::string changed;
  int opens = 0;
};

TEST(PreviewOfAChangingPage, IsRefusedWhenTheSecondReadingDiffers) {
  const std::string page = writtenPage("SOS", "15", "500");
  const std::vector<std::string> changes = {
      page + "TONE 500 10\r\n",         // longer
      page.substr(0, page.size() - 9),  // shorter: one WAIT 30 less
      page + "TONE 500 0\r\n",          // as long, one tone more
      writtenPage("SOS", "15", "800"),  // the same but for the tone
  };
  for (const auto& changed : changes) {
    for (const bool writing : {true, false}) {
      ChangingHost host;
      host.files["/BBS/PAGE.RA"].bytes = page;
      host.changed = changed;
      host.commandLine = {"PAGE.RA"};
      if (writing) host.commandLine.push_back("page.wav");
      const int status = runPreview(host);
      if (changed == changes.back()) {  // nothing a reading counts has changed
        EXPECT_EQ(status, kPreviewOk);
        continue;
      }
      EXPECT_EQ(status, kPreviewFailed);
      EXPECT_EQ(host.errors, "ditdahs-preview: PAGE.RA: changed while it was read\n");
      EXPECT_EQ(host.output, "");
      EXPECT_EQ(host.files.size(), 1u);
    }
  }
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
