#include "neuwaffen/pistol_material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace bs {
namespace {

constexpr float kTs = 0.005f;  // a fine texel: soft edges are narrow
constexpr Vec3 kUp{0, 0, 1};

// A point on a circle of radius r about the barrel axis at angle theta (radians, from +y towards +z).
Vec3 on_barrel(float x, float r, float theta) { return {x, r * std::cos(theta), 4.566f + r * std::sin(theta)}; }

TEST(PistolMaterial, PlainKindsHaveConstantColours) {
  struct Case {
    PartKind kind;
    Colour colour;
    float specular;
  };
  for (const Case& c : std::vector<Case>{{5, {20, 19.459459f, 20}, 50},
                                         {15, {5, 4.864865f, 5}, 20},
                                         {19, {19, 18.486486f, 19}, 120},
                                         {21, {36, 35.027027f, 36}, 90},  // no rule: the starting values
                                         {255, {36, 35.027027f, 36}, 90}}) {
    for (const Vec3 p : {Vec3{0, 0, 0}, Vec3{17.3f, -0.4f, 4.1f}, Vec3{-3, 1e4f, -8}}) {
      const ShadedTexel t = shade_pistol_texel(c.kind, p, kUp, kTs);
      EXPECT_EQ(colour_of(t), c.colour) << int(c.kind);
      EXPECT_EQ(t.specular, c.specular) << int(c.kind);
      EXPECT_EQ(t.height, 0) << int(c.kind);
    }
  }
}

TEST(PistolMaterial, BarrelBoreEndsAtRadius148) {
  // Straight up from the axis (θ = 90°), where a dimple is centred at x = 18.3.
  float z = 6.0f;
  while (std::nextafter(z, 7.0f) - 4.566f <= 1.48f) z = std::nextafter(z, 7.0f);
  ASSERT_LE(std::hypot(0.0f, z - 4.566f), 1.48f);
  const ShadedTexel bore = shade_pistol_texel(7, {18.3f, 0, z}, kUp, kTs);
  const ShadedTexel outside = shade_pistol_texel(7, {18.3f, 0, std::nextafter(z, 7.0f)}, kUp, kTs);
  EXPECT_EQ(bore.height, 0);
  EXPECT_EQ(bore.r, bore.b);
  EXPECT_NEAR(outside.height, -0.07f, 1e-5f);  // the dimple's deepest point
  EXPECT_LT(outside.r, bore.r - 10);
  // Deep in the bore past x = 20 the steel darkens towards grey 22.
  const ShadedTexel deep = shade_pistol_texel(7, {25, 0, 4.566f + 0.3f}, kUp, kTs);
  EXPECT_EQ(colour_of(deep), metal_grey(22));
}

TEST(PistolMaterial, CalibreMarkingsSpanTheirStretchOfBarrel) {
  const float cell = 0.058f, r = 1.7f;
  // Along the text: column c of the text, row `row` of the glyphs (0 bottom), for both copies.
  // The copy at 30° runs from x = 15.812 towards larger x and has its top rows at larger angles;
  // the copy at 150° runs from x = 17.9 towards smaller x and has its top rows at smaller angles.
  const auto texel_at = [&](bool at_30, float column, float row) {
    const float along = column * cell, up = (row * cell - 0.203f) / 1.5f;
    const Vec3 p = at_30 ? on_barrel(15.812f + along, r, 0.5235988f + up) : on_barrel(17.9f - along, r, 2.6179938f - up);
    return shade_pistol_texel(7, p, kUp, kTs);
  };
  struct Case {
    float column, row;
    bool lit;
  };
  for (const bool at_30 : {true, false}) {
    for (const Case& c : std::vector<Case>{
             {0.5f, 6.5f, true},    // "5": top row full
             {0.5f, 0.5f, false},   // bottom row 0x0E
             {2.5f, 0.5f, true},
             {4.5f, 3.5f, true},    // middle row 0x01
             {1.5f, 3.5f, false},
             {5.5f, 6.5f, false},   // the gap column after each character
             {11.5f, 0.5f, false},
             {7.5f, 0.5f, true},    // "."
             {31.5f, 6.5f, true},   // the last "8"
             {35.5f, 6.5f, false},
             {36.5f, 6.5f, false},  // past the text
             {-0.5f, 6.5f, false},  // before it
             {0.5f, 7.5f, false},   // above it
         }) {
      const ShadedTexel t = texel_at(at_30, c.column, c.row);
      // Marked metal sinks by 0.012 · 0.8 and is lighter; no dimple reaches this far.
      EXPECT_NEAR(t.height, c.lit ? -0.0096f : 0.0f, 1e-6f) << at_30 << " column " << c.column << " row " << c.row;
    }
  }
}

TEST(PistolMaterial, SlideSteelAtZeroHasTheLowerLevelAndNoRelief) {
  const Vec3 side{0, 1, 0};
  for (const float x : {0.04f, 1.3f, 5.52f, 7.0f}) {
    const ShadedTexel at0 = shade_pistol_texel(12, {x, 0.4f, 0}, side, kTs);
    const ShadedTexel above = shade_pistol_texel(12, {x, 0.4f, 1e-6f}, side, kTs);
    EXPECT_EQ(at0.height, 0) << x;
    EXPECT_NEAR(at0.r - above.r, 12.0f, 0.05f) << x;  // level 134 below the top, 122 on it
    EXPECT_EQ(at0.specular, 180);
  }
  // Just below it the ridges sink the steel; just above it the ring does, around (5.52, 2.71).
  EXPECT_LT(shade_pistol_texel(12, {0.04f, 0.4f, -1e-4f}, side, kTs).height, -0.005f);
  EXPECT_NEAR(shade_pistol_texel(12, {5.52f + 0.165f, 0.4f, 2.71f}, side, kTs).height, -0.02f, 1e-6f);
  EXPECT_EQ(shade_pistol_texel(12, {5.52f + 0.165f, 0.4f, 2.71f}, kUp, kTs).height, 0);  // only on the sides
}

TEST(PistolMaterial, FrameMarksNeedTheirFacing) {
  // The red dot's middle on the left side.
  const Vec3 dot{3.77f, -0.5f, 2.97f};
  const ShadedTexel bare = shade_pistol_texel(0, dot, {0, -0.8f, 0.6f}, kTs);
  const ShadedTexel red = shade_pistol_texel(0, dot, {0, -0.81f, 0.5864f}, kTs);
  EXPECT_EQ(bare.r, bare.b);
  EXPECT_LT(bare.specular, 100);
  EXPECT_NEAR(red.r, 150, 1e-3f);  // deep inside: (112 + 38, 6 + 8, 20 + 10)
  EXPECT_NEAR(red.g, 14, 1e-3f);
  EXPECT_NEAR(red.b, 30, 1e-3f);
  EXPECT_NEAR(red.specular, 185, 1e-3f);
  // In the grooved grip field a groove's floor sinks by 0.045; |ny| must exceed 0.5.
  const Vec3 groove{-3, 0.6f, -4};
  for (const float ny : {0.5f, -0.5f, 0.3f})
    EXPECT_LE(std::fabs(shade_pistol_texel(0, groove, {0, ny, 0.8f}, kTs).height), 0.004f) << ny;
  for (const float ny : {0.51f, -0.51f, 1.0f})
    EXPECT_NEAR(shade_pistol_texel(0, groove, {0, ny, 0.8f}, kTs).height, -0.045f, 0.0041f) << ny;
}

TEST(PistolMaterial, PaintedPartsReachTheirListedColours) {
  // Kind 11's panel centre lies deep inside: (140, 8.5, 22.5).
  const ShadedTexel panel = shade_pistol_texel(11, {0.2f, 0, 2.12f}, kUp, kTs);
  EXPECT_NEAR(panel.r, 140, 1e-4f);
  EXPECT_NEAR(panel.g, 8.5f, 1e-4f);
  EXPECT_NEAR(panel.b, 22.5f, 1e-4f);
  EXPECT_NEAR(panel.height, -0.03f, 1e-7f);
  EXPECT_NEAR(panel.specular, 185, 1e-4f);
  // The muzzle face's dark disc around the bore.
  const ShadedTexel muzzle = shade_pistol_texel(1, {30, 0.1f, 4.6f}, {1, 0, 0}, kTs);
  EXPECT_NEAR(muzzle.r, 13, 1e-4f);
  EXPECT_NEAR(muzzle.specular, 30, 1e-4f);
  // Kind 18 far from both centres darkens towards (30, 37, 48) and keeps sinking with t².
  const ShadedTexel far = shade_pistol_texel(18, {0, 50, 0.32f}, kUp, kTs);
  const ShadedTexel farther = shade_pistol_texel(18, {0, 100, 0.32f}, kUp, kTs);
  EXPECT_EQ(colour_of(far), (Colour{30, 37, 48}));
  EXPECT_NEAR(far.height / (-0.02f * (50 / 0.38f) * (50 / 0.38f)), 1.0f, 1e-5f);
  EXPECT_NEAR(farther.height / far.height, 4.0f, 1e-4f);
}

TEST(PistolMaterial, FinishTintsOnlyTheFrameAndInCamouflageTheSlide) {
  const Vec3 p{2.1f, 0.7f, 1.3f}, n{0, 1, 0};
  const ShadedTexel frame = shade_pistol_texel(0, p, n, kTs);
  const ShadedTexel slide = shade_pistol_texel(1, p, n, kTs);
  for (Finish f = 0; f < 6; ++f) {
    const ShadedTexel tinted_frame = pistol_shade_texel(f, 0, p, n, kTs);
    const ShadedTexel tinted_slide = pistol_shade_texel(f, 1, p, n, kTs);
    EXPECT_EQ(colour_of(tinted_frame), tint_by_finish(f, p, colour_of(frame), 30)) << int(f);
    const bool camouflage = f == 3 || f == 4;
    EXPECT_EQ(colour_of(tinted_slide), camouflage ? tint_by_finish(f, p, colour_of(slide), 38) : colour_of(slide))
        << int(f);
    EXPECT_EQ(tinted_slide.height, slide.height);
    EXPECT_EQ(tinted_slide.specular, slide.specular);
    EXPECT_EQ(colour_of(pistol_shade_texel(f, 2, p, n, kTs)), colour_of(shade_pistol_texel(2, p, n, kTs)));
  }
  EXPECT_NE(colour_of(pistol_shade_texel(2, 0, p, n, kTs)), colour_of(frame));
  EXPECT_NE(colour_of(pistol_shade_texel(3, 1, p, n, kTs)), tint_by_finish(3, p, colour_of(slide), 30));
}

}  // namespace
}  // namespace bs
