#include "run/clock_text.h"

namespace ditdahs {
namespace {

// value (not negative) with at least count digits.
std::string digits(int value, int count) {
  std::string text;
  for (; value > 0 || count > 0; value /= 10, --count) {
    text.insert(text.begin(), static_cast<char>('0' + value % 10));
  }
  return text;
}

std::string twoDigits(int value) { return digits(value, 2); }

}  // namespace

std::string timeText(const ClockReading& reading) {
  int seconds = reading.hour * 3600 + reading.minute * 60 + reading.second;
  if (reading.hundredths >= 50 && seconds < 24 * 3600 - 1) ++seconds;
  return twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" +
         twoDigits(seconds % 60);
}

std::string dateText(const ClockReading& reading) {
  return twoDigits(reading.month) + "-" + twoDigits(reading.day) + "-" + digits(reading.year, 4);
}

std::string stampText(Host& host) {
  const ClockReading reading = host.readClock();
  return timeText(reading) + " on " + dateText(reading);
}

}  // namespace ditdahs
