#include "page/timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ditdahs {
namespace {

TEST(ComputeDotLength, WholeSpeedsGiveFloorOf150OverTheSpeed) {
  for (int speed = 5; speed <= 50; ++speed) {
    const PageTiming timing = computeDotLength(speed, 500);
    EXPECT_EQ(timing.dotLength, std::floor(150.0f / static_cast<float>(speed))) << speed;
    EXPECT_EQ(timing.wordsPerMinute, static_cast<float>(speed));
  }
}

TEST(ComputeDotLength, FractionalSpeedsFollowTheSingleSteps) {
  // Not floor(150 / speed), which would give 8 and 4.
  EXPECT_EQ(computeDotLength(18.75, 500).dotLength, 7.0f);
  EXPECT_EQ(computeDotLength(37.5, 500).dotLength, 3.0f);
  EXPECT_EQ(computeDotLength(12.5, 500).dotLength, 12.0f);
}

TEST(ComputeDotLength, TheToneIsTheNumberAsASingle) {
  EXPECT_EQ(computeDotLength(15, 440.5).toneHz, 440.5f);
  EXPECT_EQ(computeDotLength(15, 440.123456).toneHz, 440.123456f);
}

}  // namespace
}  // namespace ditdahs
