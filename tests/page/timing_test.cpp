#include "page/timing.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "support/floating.h"

namespace ditdahs {
namespace {

using testing::doubleOf;
using testing::singleOf;

PageTiming timingAt(double speed, double tone = 500) {
  return computeDotLength(doubleOf(speed), doubleOf(tone));
}

TEST(ComputeDotLength, WholeSpeedsGiveFloorOf150OverTheSpeed) {
  for (int speed = 5; speed <= 50; ++speed) {
    const PageTiming timing = timingAt(speed);
    EXPECT_EQ(timing.dotLength.bits(), singleOf(static_cast<float>(150 / speed)).bits()) << speed;
    EXPECT_EQ(timing.wordsPerMinute.bits(), singleOf(static_cast<float>(speed)).bits());
  }
}

TEST(ComputeDotLength, FractionalSpeedsFollowTheSingleSteps) {
  // Not floor(150 / speed), which would give 8 and 4.
  EXPECT_EQ(timingAt(18.75).dotLength.bits(), singleOf(7.0f).bits());
  EXPECT_EQ(timingAt(37.5).dotLength.bits(), singleOf(3.0f).bits());
  EXPECT_EQ(timingAt(12.5).dotLength.bits(), singleOf(12.0f).bits());
}

TEST(ComputeDotLength, TheToneIsTheNumberAsASingle) {
  EXPECT_EQ(timingAt(15, 440.5).toneHz.bits(), singleOf(440.5f).bits());
  EXPECT_EQ(timingAt(15, 440.123456).toneHz.bits(), singleOf(440.123456f).bits());
}

// The formula in the build machine's floating point, each step stored as a
// float.
float dotLengthOf(float wordsPerMinute) {
  volatile float a = 60.0f / wordsPerMinute;
  volatile float b = a / 40.0f;
  return static_cast<float>(std::floor(static_cast<double>(b) * 100.0));
}

TEST(ComputeDotLength, FollowsTheFormulaForAnySingle) {
  std::mt19937 random(1500);
  for (int i = 0; i < 200000; ++i) {
    const auto bits = static_cast<std::uint32_t>(random());
    const float expected = dotLengthOf(std::bit_cast<float>(bits));
    const Single got = timingAt(std::bit_cast<float>(bits)).dotLength;
    if (std::isnan(expected) ? !got.isNan()
                             : got.bits() != std::bit_cast<std::uint32_t>(expected)) {
      FAIL() << "at " << std::bit_cast<float>(bits) << " words per minute: dot length "
             << testing::valueOf(got) << ", expected " << expected;
    }
  }
}

// Every Single from 5 to 50, each speed the settings let through.
constexpr int kSpeedShards = 8;

class EverySpeed : public ::testing::TestWithParam<int> {};

TEST_P(EverySpeed, GivesTheDotLengthOfTheFloatingPointFormula) {
  const testing::FloatBits speeds = testing::floatsFrom(5, 50, GetParam(), kSpeedShards);
  for (std::uint32_t bits = speeds.from; bits < speeds.to; ++bits) {
    const float wordsPerMinute = std::bit_cast<float>(bits);
    const float expected = dotLengthOf(wordsPerMinute);
    const PageTiming timing = timingAt(wordsPerMinute);
    if (timing.dotLength.bits() != std::bit_cast<std::uint32_t>(expected) ||
        timing.wordsPerMinute.bits() != bits) {
      FAIL() << "at " << wordsPerMinute << " words per minute: dot length "
             << testing::valueOf(timing.dotLength) << ", expected " << expected;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, EverySpeed, ::testing::Range(0, kSpeedShards));

}  // namespace
}  // namespace ditdahs
