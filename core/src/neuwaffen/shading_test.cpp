#include "neuwaffen/shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace bs {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The lattice value of corner (i, j, k), worked in 64-bit arithmetic masked to 32 bits.
float reference_corner(std::int64_t i, std::int64_t j, std::int64_t k) {
  const std::uint64_t m = 0xFFFFFFFFu;
  std::uint64_t h = ((static_cast<std::uint64_t>(i) * 73856093u) ^ (static_cast<std::uint64_t>(j) * 19349663u) ^
                     (static_cast<std::uint64_t>(k) * 83492791u)) &
                    m;
  h ^= h >> 16;
  h = (h * 0x7FEB352Du) & m;
  h ^= h >> 15;
  h = (h * 0x846CA68Bu) & m;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

TEST(ShadingConventions, MetalGreyAndBlendsMatchTheListedValues) {
  // The greys the materials name by their values.
  for (const auto& [level, green] : std::vector<std::pair<float, float>>{
           {36, 35.027027f}, {18, 17.513514f}, {178, 173.1892f}, {150, 145.94595f}, {6, 5.837838f}, {26, 25.297298f}}) {
    EXPECT_EQ(metal_grey(level), (Colour{level, green, level})) << level;
  }
  EXPECT_EQ(smoothstep(3.5f, 4.3f, 3.0f), 0.0f);
  EXPECT_EQ(smoothstep(3.5f, 4.3f, 5.0f), 1.0f);
  EXPECT_EQ(smoothstep(0.0f, 2.0f, 1.0f), 0.5f);
  // b − a is rounded to f32 before it divides: 4.3 − 3.5 is 0.8000002.
  EXPECT_EQ(smoothstep(3.5f, 4.3f, 3.9f), smooth01((3.9f - 3.5f) / 0.8000002f));
  EXPECT_EQ(soft_edge(0, 0.01f), 0.5f);
  EXPECT_EQ(soft_edge(-1, 0.01f), 1.0f);
  EXPECT_EQ(soft_line(0.2f, 0.2f, 0.01f), 0.5f);
  EXPECT_EQ(soft_line(0.2f, 0.5f, 0.01f), 0.0f);
}

TEST(ShadingConventions, AngleWrapBringsAnglesIntoTheHalfTurns) {
  EXPECT_EQ(wrap_angle(kPi), kPi);
  EXPECT_EQ(wrap_angle(-kPi), -kPi);
  EXPECT_EQ(wrap_angle(1.0f), 1.0f);
  EXPECT_EQ(wrap_angle(4.0f), 4.0f - kTwoPi);
  EXPECT_EQ(wrap_angle(-4.0f), -4.0f + kTwoPi);
  EXPECT_NEAR(wrap_angle(3 * kTwoPi + 1.0f), 1.0f, 1e-5f);
  // Far-out and infinite angles end: the first in range, the second as NaN.
  for (const float far : {1e6f, -3e7f, 1e30f}) {
    const float wrapped = wrap_angle(far);
    EXPECT_LE(std::fabs(wrapped), kPi) << far;
  }
  EXPECT_TRUE(std::isnan(wrap_angle(kInf)));
  EXPECT_TRUE(std::isnan(wrap_angle(kNan)));
}

TEST(ValueNoise, LatticePointsGiveTwiceTheCornerValueLessOne) {
  for (const auto& [i, j, k] : std::vector<std::tuple<int, int, int>>{
           {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-3, 5, 7}, {12, -9, -40}, {-1000, 2000, 77}}) {
    const float expected = 2.0f * reference_corner(i, j, k) - 1.0f;
    EXPECT_EQ(value_noise({float(i), float(j), float(k)}, 1.0f), expected) << i << " " << j << " " << k;
    // Frequency scales the point before the lattice.
    EXPECT_EQ(value_noise({float(i) / 4, float(j) / 4, float(k) / 4}, 4.0f), expected);
  }
  EXPECT_EQ(value_noise({0, 0, 0}, 7), -1.0f);  // the hash of corner 0 is 0
}

TEST(ValueNoise, IsContinuousAcrossCellBordersAndStaysInRange) {
  float lowest = 1, highest = -1;
  for (int step = 0; step < 400; ++step) {
    const float border = static_cast<float>(step % 20) - 9.0f;
    const Vec3 base{0.37f * step, -0.11f * step, 0.23f * step};
    for (int axis = 0; axis < 3; ++axis) {
      Vec3 below = base, above = base;
      (&below.x)[axis] = border - 1e-4f;
      (&above.x)[axis] = border + 1e-4f;
      const float a = value_noise(below, 1.0f), b = value_noise(above, 1.0f);
      EXPECT_NEAR(a, b, 2e-3f) << "border " << border << " axis " << axis;
      lowest = std::min({lowest, a, b});
      highest = std::max({highest, a, b});
    }
  }
  EXPECT_GE(lowest, -1.0f);
  EXPECT_LE(highest, 1.0f);
  EXPECT_LT(lowest, -0.5f);
  EXPECT_GT(highest, 0.5f);
}

TEST(ValueNoise, CellIndicesSaturateAtTheEndsOfTheRange) {
  const std::int64_t top = std::numeric_limits<std::int32_t>::max();
  const std::int64_t bottom = std::numeric_limits<std::int32_t>::min();
  // Whole-numbered coordinates far outside the 32-bit range sit on the last cells' lower corners.
  EXPECT_EQ(value_noise({1e30f, 0, 0}, 1), 2.0f * reference_corner(top, 0, 0) - 1.0f);
  EXPECT_EQ(value_noise({0, -1e30f, 0}, 1), 2.0f * reference_corner(0, bottom, 0) - 1.0f);
  EXPECT_EQ(value_noise({0, 0, 4294967296.0f}, 1), 2.0f * reference_corner(0, 0, top) - 1.0f);
  EXPECT_EQ(value_noise({-2147483648.0f, 0, 0}, 1), 2.0f * reference_corner(bottom, 0, 0) - 1.0f);
  // A NaN coordinate has no fraction to blend with; the cell is 0 and the answer NaN.
  EXPECT_TRUE(std::isnan(value_noise({kNan, 0.25f, 0.5f}, 1)));
}

TEST(RoundedBoxDistance, PositiveInsideNegativeOutsideCornersRounded) {
  struct Case {
    float px, py, expected;
  };
  // Half sizes 1 × 0.5, corner radius 0.1; the corner arcs are centred at (±0.9, ±0.4).
  for (const Case c : std::vector<Case>{
           {0, 0, 0.5f},                                  // nearest edge is the long side
           {0.9f, 0, 0.1f},                               // near the short side
           {2, 0, -1.0f},                                 // beyond the short side
           {0, -0.7f, -0.2f},                             // below the long side, either sign of y
           {1, 0.5f, -(std::hypot(0.1f, 0.1f) - 0.1f)},   // the sharp corner lies outside the rounding
           {-1.3f, 0.9f, -(std::hypot(0.4f, 0.5f) - 0.1f)},  // off the corner: distance to the arc
       }) {
    EXPECT_NEAR(rounded_box_distance(c.px, c.py, 1, 0.5f, 0.1f), c.expected, 1e-6f) << c.px << ", " << c.py;
  }
}

TEST(StampText, DotsFollowTheFontRowsAndColumns) {
  // Cell 1 and a narrow rim: a point in the middle of a lit dot is fully covered.
  struct Case {
    std::u32string text;
    float x, y, expected;
  };
  for (const Case& c : std::vector<Case>{
           {U"5", 0.5f, 6.5f, 1},   // top row of "5" is 0x1F
           {U"5", 4.5f, 6.5f, 1},
           {U"5", 1.5f, 5.5f, 0},   // second row 0x10: only the left column
           {U"5", 0.5f, 5.5f, 1},
           {U"5", 0.5f, 0.5f, 0},   // bottom row 0x0E: not the outer columns
           {U"5", 2.5f, 0.5f, 1},
           {U".", 1.5f, 0.5f, 1},   // the full stop sits in the bottom two rows, columns 1 and 2
           {U".", 2.5f, 1.5f, 1},
           {U".", 0.5f, 0.5f, 0},
           {U".", 1.5f, 2.5f, 0},
           {U"X", 2.5f, 3.5f, 1},   // the crossing in the middle row
           {U"X", 0.5f, 3.5f, 0},
           {U"7", 3.5f, 4.5f, 1},   // 0x02 in the third row from the top
           {U"7", 4.5f, 4.5f, 0},
           {U"7", 2.5f, 3.5f, 1},   // 0x04 in the fourth
       }) {
    EXPECT_EQ(stamp_text_coverage(c.text, c.x, c.y, 1, 0.01f), c.expected)
        << std::string(c.text.begin(), c.text.end()) << " at " << c.x << ", " << c.y;
  }
}

TEST(StampText, GapsBlankGlyphsAndOutsidePointsAreEmpty) {
  const float cell = 0.058f;
  const std::u32string_view text = U"5.7X28";
  const auto at = [&](float column, float row) {
    return stamp_text_coverage(text, column * cell, row * cell, cell, 0.001f);
  };
  EXPECT_EQ(at(0.5f, 6.5f), 1);
  // The sixth column of every character cell, wherever a neighbour's dots would reach.
  for (int character = 0; character < 6; ++character)
    for (const float row : {0.5f, 3.5f, 6.5f}) EXPECT_EQ(at(6.0f * character + 5.5f, row), 0) << character;
  EXPECT_EQ(at(30.5f, 6.5f), 0);  // "8": 0x0E
  EXPECT_EQ(at(31.5f, 6.5f), 1);
  EXPECT_EQ(at(36.5f, 6.5f), 0);  // past the text
  EXPECT_EQ(stamp_text_coverage(text, 0.5f * cell, -1e-6f, cell, 0.001f), 0);
  EXPECT_EQ(stamp_text_coverage(text, -1e-6f, 6.5f * cell, cell, 0.001f), 0);
  EXPECT_EQ(stamp_text_coverage(text, 0.5f * cell, 7.0f * cell, cell, 0.001f), 0);
  // Characters without a glyph are blank but still take their six columns.
  for (const std::u32string_view blank : {U"05", U"15", U"35", U"95", U" 5", U"x5", U"A5", U"\u00e95"}) {
    EXPECT_EQ(stamp_text_coverage(blank, 0.5f, 6.5f, 1, 0.01f), 0);
    EXPECT_EQ(stamp_text_coverage(blank, 2.5f, 3.5f, 1, 0.01f), 0);
    EXPECT_EQ(stamp_text_coverage(blank, 6.5f, 6.5f, 1, 0.01f), 1);
  }
  // Far along the text the column saturates instead of wrapping back into it.
  for (const float far : {4294967296.0f * 6, 1e30f, kInf, 4.2949673e9f * cell})
    EXPECT_EQ(stamp_text_coverage(text, far, 6.5f * cell, cell, 0.001f), 0) << far;
  EXPECT_EQ(stamp_text_coverage(text, kNan, 6.5f * cell, cell, 0.001f), 0);
  EXPECT_EQ(stamp_text_coverage(text, 0.5f * cell, kNan, cell, 0.001f), 0);
}

TEST(StampText, DotRimsAreSoftAndOverlapTheirNeighbours) {
  // cell·(0.52 − m)/softness + 0.5 with m the larger distance from the dot's middle.
  EXPECT_NEAR(stamp_text_coverage(U"5", 1.0f, 6.5f, 1, 0.08f), 0.75f, 1e-6f);   // m = 0.5 on a column border
  EXPECT_NEAR(stamp_text_coverage(U"5", 0.05f, 6.5f, 1, 0.5f), 0.64f, 1e-6f);   // m = 0.45
  EXPECT_EQ(stamp_text_coverage(U"5", 0.3f, 6.5f, 1, 0.5f), 1.0f);              // m = 0.2, clamped
  EXPECT_NEAR(stamp_text_coverage(U"5", 2.0f, 13.0f, 2, 0.08f), 1.0f, 1e-6f);  // the rim scales with the cell
}

TEST(TintByFinish, StandardIsIdentityAndBrightnessCarriesOver) {
  const Vec3 p{3, -2, 5};
  const Colour odd{12.5f, 99, 250};
  EXPECT_EQ(tint_by_finish(0, p, odd, 30), odd);
  for (Finish f = 0; f < 6; ++f) EXPECT_EQ(tint_by_finish(f, p, Colour{}, 30), Colour{}) << int(f);
  // Grey at the reference level gives the base colour, bright metal saturates at 1.2 times it.
  EXPECT_EQ(tint_by_finish(1, p, {30, 30, 30}, 30), (Colour{62, 63, 66}));
  EXPECT_EQ(tint_by_finish(2, p, {38, 38, 38}, 38), (Colour{138, 113, 82}));
  EXPECT_EQ(tint_by_finish(1, p, {255, 255, 255}, 30), (Colour{62 * 1.2f, 63 * 1.2f, 66 * 1.2f}));
  EXPECT_EQ(tint_by_finish(2, p, {15, 15, 15}, 30), (Colour{138 * 0.5f, 113 * 0.5f, 82 * 0.5f}));
  // Only the sum of the channels counts.
  EXPECT_EQ(tint_by_finish(1, p, {90, 0, 0}, 30), tint_by_finish(1, p, {30, 30, 30}, 30));
}

TEST(TintByFinish, CamouflageFinishesPaintThreeBands) {
  struct Bands {
    Finish finish;
    std::vector<Colour> pure;
  };
  for (const Bands& bands : {Bands{3, {{182, 186, 190}, {112, 126, 142}, {60, 68, 78}}},
                             Bands{4, {{74, 82, 50}, {92, 68, 44}, {28, 30, 24}}}}) {
    std::vector<int> seen(bands.pure.size(), 0);
    int between = 0;
    for (int i = 0; i < 4000; ++i) {
      const Vec3 p{0.731f * (i % 71), 0.517f * (i / 71), 0.29f * (i % 13)};
      const Colour c = tint_by_finish(bands.finish, p, {50, 50, 50}, 50);
      bool pure = false;
      for (std::size_t b = 0; b < bands.pure.size(); ++b)
        if (c == bands.pure[b]) ++seen[b], pure = true;
      if (!pure) ++between;
      // Every colour lies within the box of the band colours.
      for (const auto channel : {&Colour::r, &Colour::g, &Colour::b}) {
        float lo = 255, hi = 0;
        for (const Colour& band : bands.pure) lo = std::min(lo, band.*channel), hi = std::max(hi, band.*channel);
        EXPECT_GE(c.*channel, lo - 1e-3f);
        EXPECT_LE(c.*channel, hi + 1e-3f);
      }
    }
    for (std::size_t b = 0; b < seen.size(); ++b) EXPECT_GT(seen[b], 40) << int(bands.finish) << " band " << b;
    EXPECT_LT(between, 2000) << int(bands.finish);  // the transitions are narrow
  }
}

TEST(HermiteCurve, PassesThroughItsKeysAndHoldsOutside) {
  const std::vector<CurveKey> keys = {{0, 1}, {1, 3}, {2, 2}, {4, 5}, {4.5f, -1}};
  for (const CurveKey& key : keys) EXPECT_EQ(eval_hermite_curve(keys, key.x), key.y) << key.x;
  EXPECT_EQ(eval_hermite_curve(keys, -10), 1);
  EXPECT_EQ(eval_hermite_curve(keys, 1e9f), -1);
  EXPECT_EQ(curve_tangent(keys, 0), 2.0f);
  EXPECT_EQ(curve_tangent(keys, 1), 0.5f);   // (2 − 1)/(2 − 0)
  EXPECT_EQ(curve_tangent(keys, 3), -1.2f);  // (−1 − 2)/(4.5 − 2)
  EXPECT_EQ(curve_tangent(keys, 4), -12.0f);
  // A hump: tangents 1, 0, −1; at the middle of the first span h00 = h01 = 0.5, h10 = 0.125.
  const std::vector<CurveKey> hump = {{0, 0}, {1, 1}, {2, 0}};
  EXPECT_EQ(eval_hermite_curve(hump, 0.5f), 0.625f);
  EXPECT_EQ(eval_hermite_curve(hump, 1.5f), 0.625f);
  EXPECT_TRUE(std::isnan(eval_hermite_curve(hump, kNan)));
}

TEST(HermiteCurve, TwoKeysGiveAStraightLine) {
  const std::vector<CurveKey> keys = {{1, 2}, {3, 6}};
  for (float x = 1; x <= 3; x += 0.125f) EXPECT_NEAR(eval_hermite_curve(keys, x), 2 * x, 1e-5f) << x;
  const std::vector<CurveKey> one = {{1, 7}};
  EXPECT_EQ(eval_hermite_curve(one, 0), 7);
  EXPECT_EQ(eval_hermite_curve(one, kNan), 7);
  EXPECT_EQ(eval_hermite_curve({}, 1), 0);
}

}  // namespace
}  // namespace bs
