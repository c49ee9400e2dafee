#include "run/clock_text.h"

#include "common/text.h"

namespace ditdahs {
namespace {

// Room for the longest stamp: six numbers of at most 10 digits, the
// separators and " on ".
constexpr std::size_t kLongestStamp = 6 * 10 + 4 + 4;

std::uint32_t unsignedOf(int value) { return static_cast<std::uint32_t>(value); }

char* putTime(char* to, const ClockReading& reading) {
  int seconds = reading.hour * 3600 + reading.minute * 60 + reading.second;
  if (reading.hundredths >= 50 && seconds < 24 * 3600 - 1) ++seconds;
  to = putDecimal(to, unsignedOf(seconds / 3600), 2);
  *to++ = ':';
  to = putDecimal(to, unsignedOf(seconds / 60 % 60), 2);
  *to++ = ':';
  return putDecimal(to, unsignedOf(seconds % 60), 2);
}

char* putDate(char* to, const ClockReading& reading) {
  to = putDecimal(to, unsignedOf(reading.month), 2);
  *to++ = '-';
  to = putDecimal(to, unsignedOf(reading.day), 2);
  *to++ = '-';
  return putDecimal(to, unsignedOf(reading.year), 4);
}

}  // namespace

std::string timeText(const ClockReading& reading) {
  char text[kLongestStamp];
  return std::string(text, putTime(text, reading));
}

std::string dateText(const ClockReading& reading) {
  char text[kLongestStamp];
  return std::string(text, putDate(text, reading));
}

// One text, made at once: on a slow machine the stamps are a good part of
// the report's time.
std::string stampText(Clock& clock) {
  const ClockReading reading = clock.readClock();
  char text[kLongestStamp];
  char* end = putTime(text, reading);
  for (const char c : std::string_view(" on ")) *end++ = c;
  return std::string(text, putDate(end, reading));
}

}  // namespace ditdahs
