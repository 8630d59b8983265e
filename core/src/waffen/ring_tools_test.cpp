/*
 * Pins the ring tools down with inputs whose results can be worked out by hand. at_angle puts
 * points on the unit circle about the x axis, so about an axis at (0, 0) the angle put in is the
 * angle read back; six_ring strings such points into a closed ring, and bytes packs vectors for
 * the blend. The side counters run on kit frames instead, with six and with 24 sides, and on a
 * bare mesh without a ring.
 */
#include "waffen/ring_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "testkit/mesh_edit.h"
#include "testkit/weapon_frames.h"

namespace bs {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A vertex on the unit circle about the x axis at `degrees`.
StaticMeshVertex at_angle(double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180.0;
  StaticMeshVertex vertex;
  vertex.y = static_cast<float>(std::cos(a));
  vertex.z = static_cast<float>(std::sin(a));
  return vertex;
}

// The arguments run from the lowest byte to the highest: z in bits 0 to 7, y in 8 to 15, x in 16
// to 23, w in 24 to 31. A component byte of 128 stands for zero.
PackedVector bytes(std::uint8_t z, std::uint8_t y, std::uint8_t x, std::uint8_t w) {
  return PackedVector{static_cast<std::uint32_t>(z) | (static_cast<std::uint32_t>(y) << 8) |
                      (static_cast<std::uint32_t>(x) << 16) | (static_cast<std::uint32_t>(w) << 24)};
}

TEST(RingKeys, SaturatingConversionIsDefinedForEveryFloat) {
  struct Case {
    float value;
    std::int32_t expected;
  };
  // Fractions are cut towards zero, so -719.9 gives -719. The two ends differ: -2^31 is itself an
  // i32, while 2^31 is one too many and has to saturate.
  const Case cases[] = {
      {0.0f, 0},
      {-719.9f, -719},
      {kNaN, 0},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<std::int32_t>::max()},
      {-std::numeric_limits<float>::infinity(), std::numeric_limits<std::int32_t>::min()},
      {2147483648.0f, std::numeric_limits<std::int32_t>::max()},
      {-2147483648.0f, std::numeric_limits<std::int32_t>::min()},
      {2147483520.0f, 2147483520},  // the largest float below 2^31 fits
  };
  for (const Case& c : cases) EXPECT_EQ(saturating_i32(c.value), c.expected) << c.value;
}

TEST(RingKeys, QuarterDegreeKeyRoundsHalvesAwayAndGivesNaNZero) {
  EXPECT_EQ(quarter_degree_key(at_angle(180), 0, 0), 720);
  EXPECT_EQ(quarter_degree_key(at_angle(-60), 0, 0), -240);
  EXPECT_EQ(quarter_degree_key(at_angle(10.1), 0, 0), 40);  // 40.4
  EXPECT_EQ(quarter_degree_key(at_angle(10.2), 0, 0), 41);  // 40.8
  StaticMeshVertex lost = at_angle(30);
  // One lost coordinate is enough to make the angle NaN. The key 0 is also that of a point at 0
  // degrees, so the two count as one side position.
  lost.z = kNaN;
  EXPECT_EQ(quarter_degree_key(lost, 0, 0), 0);
}

TEST(RingKeys, AngleKeyRunsWithTheRingOrderAndSortsNaNLast) {
  // Ring order: 180, 120, ... -120 degrees; the keys rise along it, from 0 below 360.
  std::vector<float> keys;
  // The key is 180 minus the angle: the last point, at -120 degrees, gets 300. Point 0 must come
  // out at 0 and not at 360, or it would sort behind the others.
  for (std::size_t i = 0; i < 6; ++i) keys.push_back(ring_angle_key(at_angle(180.0 - 60.0 * i), 0, 0));
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(keys[i], 60.0f * i, 1e-3f);
    EXPECT_GE(keys[i], 0.0f);
    EXPECT_LT(keys[i], 360.0f);
  }
  // A plain < would call NaN equivalent to 1 and to 3 although 1 and 3 differ from each other,
  // which is no valid order for a sort.
  std::vector<float> sorted{3.0f, kNaN, 1.0f, kNaN, 2.0f};
  std::stable_sort(sorted.begin(), sorted.end(), less_nan_last);
  EXPECT_EQ(sorted[0], 1.0f);
  EXPECT_EQ(sorted[1], 2.0f);
  EXPECT_EQ(sorted[2], 3.0f);
  EXPECT_TRUE(std::isnan(sorted[3]) && std::isnan(sorted[4]));
}

// Only point 0 takes the given angle; the other five sit exactly at their places, so a test can
// push the seam point alone out of line.
std::vector<StaticMeshVertex> six_ring(double first_angle) {
  std::vector<StaticMeshVertex> ring{at_angle(first_angle)};
  for (std::size_t i = 1; i < 6; ++i) ring.push_back(at_angle(180.0 - 60.0 * i));
  return ring;
}

TEST(RingOrder, AcceptsPointsWithinOneDegreeAcrossTheSeam) {
  const std::vector<std::uint32_t> order{0, 1, 2, 3, 4, 5};
  // -179.6 lies 0.4 degrees beyond 180, but the plain difference is 359.6, so the check has to
  // measure round the circle. 179.1 is 0.9 off and just passes.
  EXPECT_TRUE(check_ring_order("Ring", order, six_ring(-179.6), 0, 0));
  EXPECT_TRUE(check_ring_order("Ring", order, six_ring(179.1), 0, 0));
}

TEST(RingOrder, NamesTheFirstMisplacedPoint) {
  const std::vector<std::uint32_t> order{0, 1, 2, 3, 4, 5};
  // 1.1 degrees off, just past the limit.
  const auto late = check_ring_order("Wand A", order, six_ring(178.9), 0, 0);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "Wand A: Platz 0 sitzt bei 178.9 statt 180.0 Grad -- der Ring ist falsch sortiert");

  // Place 1 now holds vertex 2, at 60 degrees. Place 2 is wrong as well, but the first misplaced
  // point is the one reported.
  const std::vector<std::uint32_t> swapped{0, 2, 1, 3, 4, 5};
  const auto wrong = check_ring_order("Deckel", swapped, six_ring(180), 0, 0);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "Deckel: Platz 1 sitzt bei 60.0 statt 120.0 Grad -- der Ring ist falsch sortiert");

  // A point without an angle is nowhere near its place.
  std::vector<StaticMeshVertex> lost = six_ring(180);
  // A test for "more than 1 degree off" is false for NaN, so the check has to reject such a point
  // explicitly. Place 3 belongs at 180 - 3*60 = 0 degrees.
  lost[3].y = kNaN;
  const auto nan = check_ring_order("Ring B", order, lost, 0, 0);
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error(), "Ring B: Platz 3 sitzt bei nan statt 0.0 Grad -- der Ring ist falsch sortiert");
}

TEST(PackedBlend, TurnsTheShortWayRoundTheAxis) {
  // In-plane directions atan2(y, z) of about 170 and -170 degrees: the blend halfway lies at
  // 180 degrees (z -1, y 0), not at 0 degrees (z +1); x, the axial part, is blended linearly.
  const PackedVector a = bytes(3, 150, 128, 0x11);
  const PackedVector b = bytes(3, 106, 200, 0x22);
  const PackedFrame blended = interpolate_packed_normals({a, a, a}, {b, b, b}, 0.5f);
  // Across the axis both vectors are about 126.9 long (125 and 22 from the middle), and the turn
  // keeps that length: z becomes 128 - 127 = 1, where averaging the bytes would leave 3. The axial
  // byte is (128 + 200) / 2 = 164.
  EXPECT_EQ(blended[0], bytes(1, 128, 164, 0x11));
  EXPECT_EQ(blended[2], blended[0]);
}

TEST(PackedBlend, WeightZeroKeepsTheFirstVectorsAndByteThreeIsAlwaysTheFirsts) {
  // The middle pair points in opposite directions, where both ways round are equally long; at the
  // weights 0 and 1 the choice does not show. Its byte 0 stands for -128, slightly more than unit
  // length, and must survive too.
  const PackedFrame first{bytes(3, 150, 128, 0xAB), bytes(255, 128, 128, 0), bytes(10, 240, 60, 7)};
  const PackedFrame second{bytes(200, 20, 90, 0x01), bytes(0, 128, 128, 0xFF), bytes(128, 128, 255, 9)};
  EXPECT_EQ(interpolate_packed_normals(first, second, 0.0f), first);
  const PackedFrame full = interpolate_packed_normals(first, second, 1.0f);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(full[i].bits >> 24, first[i].bits >> 24) << i;
    EXPECT_EQ(full[i].bits & 0xFFFFFF, second[i].bits & 0xFFFFFF) << i;
  }
}

TEST(SideCounters, ReadTheGameFramesAndRebuiltOnes) {
  const StaticMeshRecord pistol = testkit::read_kit_mesh(testkit::fn57_sam_frame().mesh);
  EXPECT_EQ(count_pistol_ring_sides(pistol), 6u);
  EXPECT_EQ(count_ring_sides(pistol, 28.796f, 0.0042f, 4.5661f, 1.5909f), 6u);
  EXPECT_TRUE(pistol_rings_are_original(pistol));

  const StaticMeshRecord rifle = testkit::read_kit_mesh(testkit::fn2000_sam_frame().mesh);
  EXPECT_EQ(count_rifle_ring_sides(rifle, 20.039f), 6u);
  EXPECT_EQ(count_rifle_ring_sides(rifle, 31.828f), 6u);
  EXPECT_TRUE(rifle_rings_are_original(rifle));

  // Open rings of 24 sides count 24, not 25: the seam pair shares one key.
  const StaticMeshRecord pistol24 = testkit::read_kit_mesh(testkit::fn57_sam_frame({.sides = 24}).mesh);
  EXPECT_EQ(count_pistol_ring_sides(pistol24), 24u);
  EXPECT_FALSE(pistol_rings_are_original(pistol24));
  const StaticMeshRecord rifle24 = testkit::read_kit_mesh(testkit::fn2000_sam_frame({.sides = 24}).mesh);
  EXPECT_EQ(count_rifle_ring_sides(rifle24, 20.039f), 24u);
  EXPECT_FALSE(rifle_rings_are_original(rifle24));

  // The second vertex lies in the pistol ring's plane but about 5.01 from the axis used above, far
  // from the radius 1.5909. Zero sides must not pass for the original.
  const StaticMeshRecord elsewhere = testkit::bare_mesh({{0, 0, 0}, {14.658f, 5, 5}}, {});
  EXPECT_EQ(count_pistol_ring_sides(elsewhere), 0u);
  EXPECT_EQ(count_rifle_ring_sides(elsewhere, 20.039f), 0u);
  EXPECT_FALSE(pistol_rings_are_original(elsewhere));
  EXPECT_FALSE(rifle_rings_are_original(elsewhere));
}

TEST(SideCounters, CountIndicesInASet) {
  const std::vector<std::uint16_t> corners{4, 7, 4, 9};
  // Corners are counted, not distinct vertices: 4 counts twice and 9 once.
  EXPECT_EQ(count_indices_in_set(corners, {4, 9}), 3u);
  EXPECT_EQ(count_indices_in_set(corners, {}), 0u);
  EXPECT_EQ(count_indices_in_set({}, {4}), 0u);
}

}  // namespace
}  // namespace bs
