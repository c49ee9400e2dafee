#include "run/clock_text.h"

#include <cstdio>

namespace ditdahs {
namespace {

std::string twoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::string timeText(const ClockReading& reading) {
  int seconds = reading.hour * 3600 + reading.minute * 60 + reading.second;
  if (reading.hundredths >= 50 && seconds < 24 * 3600 - 1) ++seconds;
  return twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" +
         twoDigits(seconds % 60);
}

std::string dateText(const ClockReading& reading) {
  char year[16];
  std::snprintf(year, sizeof year, "%04d", reading.year);
  return twoDigits(reading.month) + "-" + twoDigits(reading.day) + "-" + year;
}

std::string stampText(Host& host) {
  const ClockReading reading = host.readClock();
  return timeText(reading) + " on " + dateText(reading);
}

}  // namespace ditdahs
