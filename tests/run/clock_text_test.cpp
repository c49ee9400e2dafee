#include "run/clock_text.h"

#include <gtest/gtest.h>

namespace ditdahs {
namespace {

ClockReading at(int hour, int minute, int second, int hundredths) {
  return ClockReading{1994, 3, 14, hour, minute, second, hundredths};
}

TEST(TimeText, RoundsToTheNearestSecondWithCarries) {
  EXPECT_EQ(timeText(at(21, 7, 45, 49)), "21:07:45");
  EXPECT_EQ(timeText(at(21, 7, 45, 50)), "21:07:46");
  EXPECT_EQ(timeText(at(9, 59, 59, 99)), "10:00:00");
  EXPECT_EQ(timeText(at(0, 0, 0, 0)), "00:00:00");
}

TEST(TimeText, NeverPassesTheEndOfItsDay) {
  EXPECT_EQ(timeText(at(23, 59, 59, 50)), "23:59:59");
  EXPECT_EQ(timeText(at(23, 59, 59, 99)), "23:59:59");
  EXPECT_EQ(timeText(at(23, 59, 58, 50)), "23:59:59");
}

TEST(DateText, MonthDayYear) {
  EXPECT_EQ(dateText(ClockReading{1994, 3, 14, 0, 0, 0, 0}), "03-14-1994");
  EXPECT_EQ(dateText(ClockReading{2026, 12, 1, 0, 0, 0, 0}), "12-01-2026");
}

}  // namespace
}  // namespace ditdahs
