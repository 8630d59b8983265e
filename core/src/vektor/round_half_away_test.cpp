/*
 * Checks the float form of the rounding at halves, just below a half, and for NaN and infinities.
 */
#include "vektor/round_half_away.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bs {
namespace {

TEST(RoundHalfAway, HalvesGoAwayFromZeroAndNothingBelowAHalfRoundsUp) {
  const float below_half = std::nextafter(0.5f, 0.0f);  // 0.49999997
  struct Case {
    float value;
    float expected;
  };
  // At 8388609 floats have no fraction bits left, so adding 0.5 would give 8388610.
  const Case cases[] = {
      {below_half, 0.0f},   {-below_half, -0.0f}, {0.5f, 1.0f},       {-0.5f, -1.0f},
      {2.5f, 3.0f},         {-2.5f, -3.0f},       {1.4999999f, 1.0f}, {8388609.0f, 8388609.0f},
      {-7.75f, -8.0f},      {0.0f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(round_half_away(c.value), c.expected) << c.value;
  // The comparison above treats -0 and 0 as equal, so the sign needs its own check.
  EXPECT_TRUE(std::signbit(round_half_away(-below_half)));
  EXPECT_TRUE(std::isnan(round_half_away(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(round_half_away(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
  EXPECT_EQ(round_half_away(-std::numeric_limits<float>::infinity()), -std::numeric_limits<float>::infinity());
}

}  // namespace
}  // namespace bs
