/*
 * Checks the rounding helpers with tables of small inputs whose results can be worked out by hand.
 * Packed normals are compared bit for bit, while most computed floats get a tolerance. The tables
 * include the edge cases where a helper returns a fixed or unchanged value instead of dividing.
 */
#include "skelett/rounding_helpers.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

TEST(RoundingHelpers, AddPackedNormalsNormalisesTheSumAndKeepsTheFirstFourthByte) {
  struct Case {
    const char* what;
    std::uint32_t a;
    std::uint32_t b;
    std::uint32_t sum;
  };
  // Bytes from the lowest: z, y, x, w.
  const Case cases[] = {
      {"opposite vectors give the first back, fourth byte and all", 0x37FF8080, 0x00018080, 0x37FF8080},
      {"FF 80 80 00 with itself", 0x008080FF, 0x008080FF, 0x008080FF},
      {"x and z meet halfway; b's fourth byte is dropped", 0x11FF8080, 0x228080FF, 0x11DA80DA},
      {"a short vector with itself comes back at unit length", 0x00408080, 0x00408080, 0x00018080},
  };
  // In the third case the sum (1, 0, 1) has unit components of 0.7071, and 0.7071 * 127 + 128 =
  // 217.8 is stored as 218, or DA. In the fourth, x is -64 / 127, and scaling to unit length makes
  // it -1, which is byte 01.
  for (const Case& c : cases) {
    EXPECT_EQ(add_packed_normals({c.a}, {c.b}).bits, c.sum) << c.what;
  }
}

TEST(RoundingHelpers, TriangleMinAngleInDegrees) {
  struct Case {
    const char* what;
    Vec3 a, b, c;
    float degrees;
  };
  const Case cases[] = {
      {"equilateral", {0, 0, 0}, {2, 0, 0}, {1, 1.7320508f, 0}, 60.0f},
      {"3-4-5 right triangle", {0, 0, 0}, {4, 0, 0}, {4, 3, 0}, 36.869898f},
      {"a side shorter than 1e-9", {0, 0, 0}, {1e-10f, 0, 0}, {1, 1, 0}, 0.0f},
      {"two equal corners", {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 0.0f},
      {"collinear", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, 0.0f},
  };
  // The 3-4-5 triangle has its smallest angle opposite the side of length 3. The collinear one
  // passes the side length test, so its 0 comes from the angle computation itself.
  for (const Case& c : cases) EXPECT_NEAR(triangle_min_angle(c.a, c.b, c.c), c.degrees, 2e-3f) << c.what;
}

TEST(RoundingHelpers, InfluenceListsBecomeSharesSortedByBone) {
  const std::vector<RoundingInfluences> lists = {
      {{9, 1}, {2, 3}},                      // sorted by bone
      {{1, 100}, {2, 0}, {1, 155}},          // one bone's pairs added, weight 0 left out
      {{5, 0}},                              // total 0: empty
      {},
  };
  const auto shares = normalize_influence_lists(lists);
  ASSERT_EQ(shares.size(), 4u);
  // Quarters are exact in binary, so these shares can be compared exactly; 100 / 255 + 155 / 255
  // below may be off by rounding.
  EXPECT_EQ(shares[0], (ShareList{{2, 0.75f}, {9, 0.25f}}));
  ASSERT_EQ(shares[1].size(), 1u);
  EXPECT_EQ(shares[1][0].first, 1);
  EXPECT_NEAR(shares[1][0].second, 1.0f, 1e-6f);
  EXPECT_TRUE(shares[2].empty());
  EXPECT_TRUE(shares[3].empty());
}

TEST(RoundingHelpers, HalfShareDistanceCountsBonesOfEitherSide) {
  struct Case {
    const char* what;
    ShareList a;
    ShareList b;
    float half;
  };
  const Case cases[] = {
      {"one bone against a tenth moved to another", {{1, 1.0f}}, {{1, 0.9f}, {2, 0.1f}}, 0.1f},
      {"the same the other way round", {{1, 0.9f}, {2, 0.1f}}, {{1, 1.0f}}, 0.1f},
      {"disjoint bones", {{1, 1.0f}}, {{2, 1.0f}}, 1.0f},
      {"equal lists", {{3, 0.5f}, {4, 0.5f}}, {{3, 0.5f}, {4, 0.5f}}, 0.0f},
      {"an empty list against a full one", {}, {{1, 1.0f}}, 0.5f},
  };
  // Moving a tenth changes two bones by 0.1 each, so the sum 0.2 is halved to 0.1. An empty list
  // has no shares of its own to add, which leaves 0.5 against a full one.
  for (const Case& c : cases) EXPECT_NEAR(half_share_distance(c.a, c.b), c.half, 1e-6f) << c.what;
}

TEST(RoundingHelpers, MidpointSharesAverageBothEnds) {
  EXPECT_EQ(midpoint_shares({{1, 1.0f}}, {{1, 0.5f}, {2, 0.5f}}), (ShareList{{1, 0.75f}, {2, 0.25f}}));
  EXPECT_EQ(midpoint_shares({{3, 1.0f}}, {{1, 1.0f}}), (ShareList{{1, 0.5f}, {3, 0.5f}}));
  // The result is not scaled back to a total of 1 when one end has no shares.
  EXPECT_EQ(midpoint_shares({}, {{4, 1.0f}}), (ShareList{{4, 0.5f}}));
}

TEST(RoundingHelpers, RoundingNormalReadsTheBytesNegatedAndFallsBackToZ) {
  struct Case {
    const char* what;
    std::uint32_t bits;
    Vec3 normal;
  };
  const Case cases[] = {
      {"z byte 0 is +z", 0x00808000, {0, 0, 1}},
      {"z byte FF is -z", 0x008080FF, {0, 0, -1}},
      {"x byte 0 is +x", 0x00008080, {1, 0, 0}},
      {"all 128 is too short: +z", 0x00808080, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    // Byte 0 decodes to 128 / 127, slightly more than 1, so the expected 1 also depends on the
    // scaling to unit length.
    const Vec3 n = rounding_normal({c.bits});
    EXPECT_NEAR(n.x, c.normal.x, 1e-6f) << c.what;
    EXPECT_NEAR(n.y, c.normal.y, 1e-6f) << c.what;
    EXPECT_NEAR(n.z, c.normal.z, 1e-6f) << c.what;
  }
}

}  // namespace
}  // namespace bs
