#include "neuwaffen/knife_material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace bs {
namespace {

constexpr float kTs = 0.004f;
constexpr float kCentre = 0.081f;  // y of the blade's centre line
constexpr Vec3 kFlat{0, 0, 1};
constexpr Vec3 kSide{0, 0.8f, 0.6f};

TEST(KnifeShapes, SuperellipseProfileAndTheGripExtent) {
  const auto [e1, e2] = knife_superellipse_extent();
  EXPECT_NEAR(e1, 0.2231794f, 2e-6f);
  EXPECT_NEAR(e2, 0.5087739f, 2e-6f);
  const std::vector<ProfilePoint> eleven = superellipse_profile(1, 1, 2.6f, 11);
  ASSERT_EQ(eleven.size(), 11u);
  EXPECT_EQ(eleven[0].y, e1);
  EXPECT_EQ(eleven[1].y, e2);
  EXPECT_EQ(eleven[5].x, 0);  // an odd count keeps its middle point
  EXPECT_EQ(eleven[5].y, 1);
  for (std::size_t j = 0; j < 5; ++j) {
    EXPECT_EQ(eleven[10 - j].x, -eleven[j].x) << j;
    EXPECT_EQ(eleven[10 - j].y, eleven[j].y) << j;
    EXPECT_LT(eleven[j].x, eleven[j + 1].x) << j;  // left to right
  }
  // Half sizes scale the axes; an even count has no middle point.
  const std::vector<ProfilePoint> four = superellipse_profile(2, 3, 2, 4);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_NEAR(four[0].x, -3 * std::cos(0.5f / 2.5f * kPi / 2), 1e-5f);
  EXPECT_NEAR(four[1].y, 2 * std::sin(1.5f / 2.5f * kPi / 2), 1e-5f);
  EXPECT_EQ(four[2].x, -four[1].x);
  EXPECT_TRUE(superellipse_profile(1, 1, 2.6f, 0).empty());
  EXPECT_EQ(superellipse_profile(1, 1, 2.6f, 1)[0].y, 1);
}

TEST(KnifeShapes, RibsAreFlatTopped) {
  struct Case {
    float x, weight;
  };
  for (const Case c : std::vector<Case>{{0.8f, 1},
                                        {0.85f, 1},
                                        {0.75f, 1},
                                        {0.8f + 0.0825f, 0.5f},
                                        {1.11f, 0},
                                        {6.38f, 1},
                                        {6.6f, 0},
                                        {-3, 0},
                                        {30, 0}}) {
    EXPECT_NEAR(knife_ridge_weight(c.x), c.weight, 1e-4f) << c.x;
  }
}

TEST(KnifeShapes, BladeProfileLine) {
  // Below the first station the first segment's mix is clamped: the value at 8.8, where the
  // guard line is high and the outline less the 0.09 bevel and 0.05 rules.
  const float at_first = 1.898f - 0.09f - 0.05f;
  for (const float x : {-100.0f, 0.0f, 8.0f, 8.8f}) EXPECT_EQ(knife_blade_profile_at(x), at_first) << x;
  for (const float x : {11.9f, 11.95f, 12.6f, 20.0f, 23.883f, 40.0f}) EXPECT_EQ(knife_blade_profile_at(x), 0.0f) << x;
  // It follows the guard line down towards 11.9, straight between the stations.
  float previous = at_first;
  for (float x = 9.5f; x < 11.9f; x += 0.05f) {
    const float value = knife_blade_profile_at(x);
    EXPECT_LE(value, previous + 1e-6f) << x;
    EXPECT_GE(value, 0) << x;
    previous = value;
  }
  EXPECT_GT(knife_blade_profile_at(11.85f), 0.0f);
  EXPECT_NEAR(knife_blade_profile_at(10.0f), 1.22f, 1e-3f);  // a key of the guard line
}

TEST(KnifeMaterial, SideFacesNearTheGuardAreUnsharpened) {
  struct Finish {
    std::uint8_t finish;
    float zone, zone_specular;
  };
  // x below 9.55 on a side face, away from the edge band: wholly the unsharpened zone.
  for (const Finish f : std::vector<Finish>{{0, 50, 118}, {1, 138, 150}, {2, 24, 84}, {7, 24, 84}}) {
    for (const Vec3 p : {Vec3{9.0f, kCentre + 0.3f, 0.05f}, Vec3{9.5f, kCentre - 0.9f, -0.05f}}) {
      const ShadedTexel t = shade_knife_texel(f.finish, 12, p, kSide, kTs);
      const float o1 = value_noise(p, 5), o2 = value_noise(p, 17), o3 = value_noise(p, 43);
      EXPECT_NEAR(t.r, f.zone + 3 * o1 + 2.5f * o2 + 1.5f * o3, 1e-3f) << int(f.finish);
      EXPECT_NEAR(t.specular, f.zone_specular + 8 * o1, 1e-3f) << int(f.finish);
      EXPECT_NEAR(t.height, 0.0028f * value_noise(p, 34), 1e-7f) << int(f.finish);
    }
  }
}

TEST(KnifeMaterial, FlatIsAtLeastHalfUnsharpened) {
  // Between guard and centre line, where neither the edge band nor the guard's shadow reach: on
  // a side face past 9.95 nothing is unsharpened above the profile line, on the flat half of it.
  for (const std::uint8_t finish : {0, 1, 2}) {
    for (const float x : {10.6f, 11.2f}) {
      const Vec3 above{x, kCentre + 1.0f, 0.02f};
      ASSERT_GT(1.0f, knife_blade_profile_at(x) + 0.1f);
      const ShadedTexel side = shade_knife_texel(finish, 12, above, kSide, kTs);
      const ShadedTexel flat = shade_knife_texel(finish, 12, above, kFlat, kTs);
      const float zone_specular = (finish == 0 ? 118.0f : finish == 1 ? 150.0f : 84.0f) + 8 * value_noise(above, 5);
      EXPECT_NEAR(flat.specular, (side.specular + zone_specular) / 2, 1e-3f) << int(finish) << " " << x;
      // Well below the profile line the flat is wholly unsharpened.
      const Vec3 below{x, kCentre, 0.02f};
      EXPECT_NEAR(shade_knife_texel(finish, 12, below, kFlat, kTs).specular,
                  (finish == 0 ? 118.0f : finish == 1 ? 150.0f : 84.0f) + 8 * value_noise(below, 5), 1e-3f);
    }
  }
}

TEST(KnifeMaterial, PastTheTipEverythingIsPolishedEdge) {
  for (const std::uint8_t finish : {0, 1, 2}) {
    for (const float x : {23.9f, 24.5f}) {
      for (const float dy : {0.01f, -0.2f, 0.7f}) {
        const Vec3 p{x, kCentre + dy, 0};
        const ShadedTexel t = shade_knife_texel(finish, 12, p, kFlat, kTs);
        EXPECT_NEAR(t.specular, 250, 1e-3f) << int(finish) << " " << x << " " << dy;
        EXPECT_LE(std::fabs(t.height), 0.0005f);
      }
      // On the centre line itself half the texel is edge band.
      const ShadedTexel middle = shade_knife_texel(finish, 12, {x, kCentre, 0}, kFlat, kTs);
      EXPECT_GT(middle.specular, 160);
      EXPECT_LT(middle.specular, 250);
    }
  }
}

TEST(KnifeMaterial, FinishesAboveTwoAreBlack) {
  const Vec3 p{15, 0.9f, 0.01f};
  const ShadedTexel black = shade_knife_texel(2, 12, p, kFlat, kTs);
  for (const std::uint8_t finish : {3, 9, 255}) {
    const ShadedTexel t = shade_knife_texel(finish, 12, p, kFlat, kTs);
    EXPECT_EQ(colour_of(t), colour_of(black));
    EXPECT_EQ(t.specular, black.specular);
    EXPECT_EQ(t.height, black.height);
  }
  // The three finishes differ on the blade, not on the grip.
  EXPECT_NE(shade_knife_texel(0, 12, p, kFlat, kTs).r, black.r);
  EXPECT_NE(shade_knife_texel(1, 12, p, kFlat, kTs).r, black.r);
  EXPECT_EQ(colour_of(shade_knife_texel(0, 0, {3, 1, 0}, kSide, kTs)), colour_of(shade_knife_texel(2, 0, {3, 1, 0}, kSide, kTs)));
}

TEST(KnifeMaterial, GripRingsAndGroove) {
  struct Case {
    PartKind kind;
    float x, y;
    float height_lo, height_hi, specular_lo, specular_hi;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0.8f, kCentre + 0.8f, -0.0036f, 0.0036f, 55 - 1e-3f, 55 + 1e-3f},  // on a rib, high on the side
           {0, 1.11f, kCentre + 0.8f, -0.0036f, 0.0036f, 136, 164},              // between ribs
           {19, 7.52f, 0, -0.012f - 1e-6f, -0.012f + 1e-6f, 45 - 1e-3f, 45 + 1e-3f},  // first dark ring
           {19, 7.94f, 0, -0.012f - 1e-6f, -0.012f + 1e-6f, 45 - 1e-3f, 45 + 1e-3f},  // second dark ring
           {19, 7.73f, 0, 0, 0, 178, 178},                                          // between them
           {20, -0.34f, 0, -0.0162f, -0.0138f, 193, 217},                           // the groove
           {13, 2.0f, 0, -0.0012f, 0.0012f, 193, 217},                              // unused kinds paint as 20
           {17, 2.0f, 0, -0.0008f, 0.0008f, 195, 215},
       }) {
    const ShadedTexel t = shade_knife_texel(0, c.kind, {c.x, c.y, 0.3f}, kSide, kTs);
    EXPECT_GE(t.height, c.height_lo) << int(c.kind) << " at " << c.x;
    EXPECT_LE(t.height, c.height_hi) << int(c.kind) << " at " << c.x;
    EXPECT_GE(t.specular, c.specular_lo) << int(c.kind) << " at " << c.x;
    EXPECT_LE(t.specular, c.specular_hi) << int(c.kind) << " at " << c.x;
  }
  // The dark rings are grey 6 for 85 %; the grip is olive.
  const ShadedTexel ring = shade_knife_texel(0, 19, {7.52f, 0, 0.3f}, kSide, kTs);
  EXPECT_GE(ring.r, 6 + 0.15f * (13.9f - 6));  // the steel's grey lies within 15.5 ± 1.5
  EXPECT_LE(ring.r, 6 + 0.15f * (17.1f - 6));
  EXPECT_NEAR(ring.g, kMetalGreen * ring.r, 1e-4f);
  const ShadedTexel grip = shade_knife_texel(0, 0, {3, kCentre + 0.1f, 0.3f}, kSide, kTs);
  EXPECT_NEAR(grip.g, 1.03f * grip.r, 1e-3f);
  EXPECT_NEAR(grip.b, 0.9f * grip.r, 1e-3f);
}

}  // namespace
}  // namespace bs
