#include "neuwaffen/rifle_materials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace bs {
namespace {

constexpr float kTs = 0.005f;
constexpr Vec3 kUp{0, 0, 1};
constexpr Vec3 kSide{0, 1, 0};

RgbImage uniform_picture(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint32_t side = 2) {
  RgbImage picture{side, side, {}};
  for (std::uint32_t i = 0; i < side * side; ++i) picture.pixels.insert(picture.pixels.end(), {r, g, b});
  return picture;
}

// One triangle of kind `kind` in part slot `name`, its detail point fixed at the middle of the
// pictures; every picture set uniform unless a test changes it.
struct ShadeFixture {
  RifleData rifle;
  RifleShadeContext context;

  ShadeFixture(PartKind kind, std::uint8_t image_set, std::string_view name = "FN2000_SAM_Frame") {
    RiflePart& part = rifle.parts[0];
    PartTriangle triangle;
    triangle.kind = kind;
    part.triangles = {triangle};
    part.details = {{{TexCoord{0.5f, 0.5f}, TexCoord{0.5f, 0.5f}, TexCoord{0.5f, 0.5f}}, image_set}};
    for (RifleImageSet& set : rifle.image_sets) {
      set.colour = uniform_picture(100, 100, 100);
      set.normal = uniform_picture(128, 128, 255);
      set.specular = uniform_picture(0, 0, 0);
    }
    context.parts = {&rifle.parts[0]};
    context.slopes.assign(4, TexelSlope{9, 9});  // anything a shader call must overwrite
    context.names = {name};
    context.edges = {{EdgeRecord{}}};
    context.bevel_width = 0.5f;
    context.slivers = {{0}};
    context.rifle = &rifle;
    context.medians.fill(100);
    context.frames = {{DetailFrame{}}};
  }

  ShadedTexel shade(Vec3 p, Vec3 n = kUp, std::array<float, 3> b = {0.3f, 0.3f, 0.4f}) {
    return render_finish_texel(context, 0, 0, b, 1, rifle.parts[0].triangles[0].kind, p, n, kTs);
  }
};

void expect_near(Colour actual, Colour expected) {
  EXPECT_NEAR(actual.r, expected.r, 1e-3f);
  EXPECT_NEAR(actual.g, expected.g, 1e-3f);
  EXPECT_NEAR(actual.b, expected.b, 1e-3f);
}

void expect_texel(const ShadedTexel& actual, const ShadedTexel& expected, const std::string& what) {
  EXPECT_FLOAT_EQ(actual.r, expected.r) << what;
  EXPECT_FLOAT_EQ(actual.g, expected.g) << what;
  EXPECT_FLOAT_EQ(actual.b, expected.b) << what;
  EXPECT_FLOAT_EQ(actual.height, expected.height) << what;
  EXPECT_FLOAT_EQ(actual.specular, expected.specular) << what;
}

TEST(RifleMaterial, SurfacesWithoutPicturesAreShadedProcedurallyWithAFlatSlope) {
  struct Case {
    PartKind kind;
    std::uint8_t set;
  };
  const Vec3 p{1.3f, 0.4f, 2.2f};
  for (const Case& c : std::vector<Case>{{0, kNoImageSet}, {20, kNoImageSet}, {8, 0}, {18, 3}}) {
    ShadeFixture f(c.kind, c.set);
    const ShadedTexel t = f.shade(p);
    expect_texel(t, shade_rifle_part_texel(0, "FN2000_SAM_Frame", c.kind, p, kUp, kTs), std::to_string(c.kind));
    EXPECT_EQ(f.context.slopes[1], (TexelSlope{0, 0})) << int(c.kind);
    EXPECT_EQ(f.context.slopes[0], (TexelSlope{9, 9})) << "only the texel's own pair is written";
  }
  const ShadedTexel glass = ShadeFixture(8, 0).shade(p);
  EXPECT_EQ(colour_of(glass), metal_grey(6));
  EXPECT_EQ(glass.specular, 10);
}

TEST(RifleMaterial, EdgeBevelRoundsCreasedEdgesOverTheBevelWidth) {
  // Corner 0's opposite edge creased by 0.8, the corner 2 units from it; corner 1's edge smooth.
  const EdgeRecord record{{0.8f, 2.0f, 0.0f, 1.0f, 0.0f, 1.0f}};
  struct Case {
    std::array<float, 3> b;
    float proximity, depth;
  };
  for (const Case& c : std::vector<Case>{
           {{0.0f, 0.5f, 0.5f}, 1.0f, 0.8f * 0.5f / 2},          // on the edge: c·wd/2
           {{0.125f, 0.4f, 0.475f}, 0.5f, 0.8f * 0.5f * 0.5f * 0.25f},  // half way
           {{0.25f, 0.0f, 0.75f}, 0.0f, 0.0f},                    // at the bevel width, on a smooth edge
           {{0.6f, 0.2f, 0.2f}, 0.0f, 0.0f},
           {{-0.1f, 0.6f, 0.5f}, 1.0f, 0.2f}}) {                   // a tolerance texel past the edge
    const BevelProbe probe = edge_bevel(record, 0.5f, c.b);
    EXPECT_FLOAT_EQ(probe.proximity, c.proximity) << c.b[0];
    EXPECT_FLOAT_EQ(probe.depth, c.depth) << c.b[0];
  }
  // Two creased edges meeting at a corner both cut.
  const BevelProbe corner = edge_bevel({{1.0f, 1.0f, 0.5f, 1.0f, 0.0f, 1.0f}}, 0.2f, {0.0f, 0.0f, 1.0f});
  EXPECT_FLOAT_EQ(corner.proximity, 1.0f);
  EXPECT_FLOAT_EQ(corner.depth, 1.0f * 0.2f * 0.5f + 0.5f * 0.2f * 0.5f);
}

TEST(RifleMaterial, CreasedEdgesAndSliversWearTheirRim) {
  const Vec3 p{-2.0f, 0.3f, 1.0f};
  const ShadedTexel plain = shade_rifle_part_texel(0, "FN2000_SAM_Frame", 1, p, kUp, kTs);
  ShadedTexel worn = plain;
  apply_edge_wear(worn, 1.0f, p);

  ShadeFixture creased(1, kNoImageSet);
  creased.context.edges = {{EdgeRecord{{1.0f, 2.0f, 0, 1, 0, 1}}}};
  const ShadedTexel on_edge = creased.shade(p, kUp, {0.0f, 0.5f, 0.5f});
  EXPECT_EQ(colour_of(on_edge), colour_of(worn));
  EXPECT_FLOAT_EQ(on_edge.height, plain.height - 0.25f);
  expect_texel(creased.shade(p, kUp, {0.25f, 0.25f, 0.5f}), plain, "at the bevel width");

  // A sliver is worn all over, far from any edge.
  ShadeFixture sliver(1, kNoImageSet);
  sliver.context.slivers = {{1}};
  expect_texel(sliver.shade(p, kUp, {0.4f, 0.3f, 0.3f}), worn, "sliver");
  expect_texel(ShadeFixture(1, kNoImageSet).shade(p, kUp, {0.4f, 0.3f, 0.3f}), plain, "no sliver");
}

TEST(RifleMaterial, EdgeWearLiftsEveryChannelByOneFactorAndCapsSpecular) {
  for (const Vec3 p : {Vec3{0, 0, 0}, Vec3{3.3f, -1.2f, 7.9f}, Vec3{-14, 2, 5}}) {
    ShadedTexel t{40, 20, 80, 0.1f, 230};
    apply_edge_wear(t, 1.0f, p);
    const float k = (t.r - 40) / (0.22f * 40 + 7);
    EXPECT_GE(k, 0.15f - 1e-5f);
    EXPECT_LE(k, 1.0f + 1e-5f);
    EXPECT_NEAR(t.g, 20 + k * (0.22f * 20 + 7), 1e-4f);
    EXPECT_NEAR(t.b, 80 + k * (0.22f * 80 + 7), 1e-4f);
    EXPECT_EQ(t.specular, 235);
    EXPECT_EQ(t.height, 0.1f);
    ShadedTexel unworn{40, 20, 80, 0.1f, 240};
    apply_edge_wear(unworn, 0.0f, p);
    EXPECT_EQ(unworn.specular, 240);
  }
}

TEST(RifleMaterial, PictureAtItsSetsMedianKeepsTheBaseLevel) {
  const Vec3 p{2.0f, 1.0f, 0.5f};
  for (const std::uint8_t set : {0, 3}) {
    ShadeFixture f(2, set);  // kind 2 is never tinted and has no grip field
    const BasicTexel basic = shade_rifle_texel_basic(2, p);
    const ShadedTexel t = f.shade(p);
    EXPECT_FLOAT_EQ(t.r, basic.level) << int(set);
    EXPECT_EQ(t.r, t.g);
    EXPECT_EQ(t.r, t.b);
    EXPECT_FLOAT_EQ(t.height, basic.height);
    // Specular picture black: 0.8·w on sets 0 to 2, w − 0.35·0.2·w on sets 3 and 4.
    EXPECT_FLOAT_EQ(t.specular, set == 0 ? 0.8f * 30 : 30 - 0.35f * 0.2f * 30);
  }
}

TEST(RifleMaterial, SpecularPictureScalesBetweenFourFifthsAndFiveQuarters) {
  const Vec3 p{2.0f, 1.0f, 0.5f};
  struct Case {
    std::uint8_t grey;
    float specular;
  };
  // Kind 2: w = 30, so 24 for a black and 37.5 for a white specular picture.
  for (const Case& c : std::vector<Case>{{0, 24.0f}, {255, 37.5f}, {51, 24.0f + 0.2f * 13.5f}}) {
    ShadeFixture f(2, 1);
    f.rifle.image_sets[1].specular = uniform_picture(c.grey, c.grey, c.grey);
    EXPECT_NEAR(f.shade(p).specular, c.specular, 1e-4f) << int(c.grey);
  }
  // A worn lamp (w 240) stays at 235 and its picture cannot push it past min(1.25·w, 235).
  ShadeFixture lamp(10, 0);
  lamp.context.slivers = {{1}};
  lamp.rifle.image_sets[0].specular = uniform_picture(255, 255, 255);
  EXPECT_LE(lamp.shade(p).specular, 235.0f);
}

TEST(RifleMaterial, NormalPictureLeavesItsSlopeTurnedByTheDetailFrame) {
  // Sampled at the middle of a 2 × 2 picture: red 255, green 127.5, blue 191.25, so zn = 0.5,
  // sx = 2 and sy = 0.
  RgbImage normal{2, 2, {255, 127, 191, 255, 127, 191, 255, 128, 191, 255, 128, 192}};
  struct Case {
    std::uint8_t set;
    DetailFrame frame;
    TexelSlope slope;
  };
  for (const Case& c : std::vector<Case>{{0, {}, {2, 0}},
                                         {2, {}, {2, 0}},
                                         {3, {}, {1, 0}},
                                         {4, {}, {1, 0}},
                                         {0, {0, 1, -1, 0}, {0, -2}},    // a quarter turn
                                         {0, {2, 0, 0, 0.5f}, {4, 0}}}) {  // stretched along u
    ShadeFixture f(2, c.set);
    f.rifle.image_sets[c.set].normal = normal;
    f.context.frames = {{c.frame}};
    f.shade({2.0f, 1.0f, 0.5f});
    EXPECT_FLOAT_EQ(f.context.slopes[1][0], c.slope[0]) << int(c.set);
    EXPECT_FLOAT_EQ(f.context.slopes[1][1], c.slope[1]) << int(c.set);
  }
}

TEST(RifleMaterial, DarkBandTakesTheGreenTargetOnlyInTheStandardFinish) {
  // A colour picture far darker than its median: full darkening (F1 = 1), no colour detail.
  const Vec3 p{3.0f, 0.0f, 6.0f};
  for (const Finish finish : {0, 1, 2, 4}) {
    ShadeFixture f(0, 0);
    f.rifle.image_sets[0].colour = uniform_picture(20, 20, 20);
    f.context.medians[0] = 200;
    f.context.finish = finish;
    const ShadedTexel t = f.shade(p, kSide);
    const float k = finish == 0 ? (t.r - 4) / 5 : (t.r - 9) / 13;
    EXPECT_GE(k, 0.2f - 1e-5f) << int(finish);
    EXPECT_LE(k, 1.0f + 1e-5f) << int(finish);
    if (finish == 0) {
      EXPECT_NEAR(t.g, 19 * k + 19, 1e-3f);
      EXPECT_NEAR(t.b, 9 * k + 8, 1e-3f);
    } else {
      EXPECT_NEAR(t.g, 17 * k + 13, 1e-3f) << int(finish);
      EXPECT_NEAR(t.b, 14 * k + 10, 1e-3f) << int(finish);
    }
    EXPECT_NEAR(t.specular, 0.8f * 210, 1e-3f) << "w moved to 210, black specular picture";
  }
  // Off set 0 the band does not apply.
  ShadeFixture other(0, 1);
  other.rifle.image_sets[1].colour = uniform_picture(20, 20, 20);
  other.context.medians[1] = 200;
  const ShadedTexel t = other.shade(p, kSide);
  EXPECT_EQ(t.r, t.b);
}

TEST(RifleMaterial, BicubicSamplesHitPixelCentresAndHoldTheEdgeForWildCoordinates) {
  RgbImage picture{3, 2, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180}};
  const auto at = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* px = picture.pixels.data() + 3 * (y * 3 + x);
    return Colour{float(px[0]), float(px[1]), float(px[2])};
  };
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < 3; ++x)
      expect_near(sample_bicubic_rgb(picture, (x + 0.5f) / 3, (y + 0.5f) / 2), at(x, y));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float u, v;
    std::uint32_t x, y;
  };
  for (const Case& c : std::vector<Case>{{nan, 0.25f, 0, 0},
                                         {0.5f, nan, 1, 0},
                                         {1e30f, 0.75f, 2, 1},
                                         {-1e30f, -1e30f, 0, 0},
                                         {inf, -inf, 2, 0},
                                         {3e9f, 9e18f, 2, 1},
                                         {-7.5f, 0.25f, 0, 0}}) {
    EXPECT_EQ(sample_bicubic_rgb(picture, c.u, c.v), at(c.x, c.y)) << c.u << "," << c.v;
  }
}

TEST(RifleMaterial, KindTwentyRingsTurnAboutThePartsAxis) {
  // A face towards +z beside the axis: only the third ring rule applies. A point a ring's half
  // step (π/48) round its own axis sits on a ridge (height +0.015); seen from another axis not.
  struct Part {
    std::string name;
    float axis;
  };
  const std::vector<Part> parts = {{"FN2000_SAM_FCS", 2.84f}, {"FN2000_SAM_Scope", 3.13f},
                                   {"FN2000_SAM_Scope_MK2", 3.13f}, {"FN2000_SAM_Frame", 5.28f}};
  for (const Part& part : parts)
    for (const float axis : {2.84f, 3.13f, 5.28f}) {
      const float angle = kPi / 48;
      const Vec3 p{0, 0.2f * std::sin(angle), axis + 0.2f * std::cos(angle)};
      const ShadedTexel t = shade_rifle_part_texel(0, part.name, 20, p, kUp, kTs);
      EXPECT_EQ(t.specular, 118) << part.name;
      if (axis == part.axis) {
        EXPECT_NEAR(t.height, 0.015f, 1e-6f) << part.name << " about " << axis;
      } else {
        EXPECT_LT(t.height, 0.0f) << part.name << " about " << axis;
      }
    }
  // A face along x gets no rings, but its specular still becomes 118.
  const ShadedTexel plain = shade_rifle_part_texel(0, "FN2000_SAM_Frame", 20, {0, 0.1f, 5.5f}, {1, 0, 0}, kTs);
  EXPECT_EQ(plain.height, 0);
  EXPECT_EQ(plain.specular, 118);
}

TEST(RifleMaterial, ScopeBodiesAreDesaturated) {
  const Vec3 p{0, 0, 0};
  const ShadedTexel base = shade_rifle_texel(0, 17, p, kUp, kTs);
  const ShadedTexel frame = shade_rifle_part_texel(0, "FN2000_SAM_Frame", 17, p, kUp, kTs);
  const ShadedTexel scope = shade_rifle_part_texel(0, "FN2000_SAM_Scope_MK2", 17, p, kUp, kTs);
  expect_texel(frame, base, "not a scope");
  const float m = (base.r + base.g + base.b) / 3;
  EXPECT_NEAR(scope.r - m, 0.25f * (base.r - m), 1e-5f);
  EXPECT_NEAR(scope.b - m, 0.25f * (base.b - m), 1e-5f);
}

TEST(RifleMaterial, KindsPaintTheirFixedFeatures) {
  // Plain kinds and kinds without a rule.
  struct Plain {
    PartKind kind;
    Colour colour;
    float specular;
  };
  for (const Plain& c : std::vector<Plain>{{5, metal_grey(36), 70},
                                           {11, metal_grey(36), 70},
                                           {21, metal_grey(36), 70},
                                           {8, metal_grey(6), 10},
                                           {15, metal_grey(5), 20},
                                           {19, metal_grey(19), 120}}) {
    const ShadedTexel t = shade_rifle_texel(3, c.kind, {4, -1, 2}, kUp, kTs);
    EXPECT_EQ(colour_of(t), c.colour) << int(c.kind);
    EXPECT_EQ(t.specular, c.specular) << int(c.kind);
    EXPECT_EQ(t.height, 0) << int(c.kind);
  }

  // Kind 7: the vent hole at x = 26.02 and 90° is 0.08 deep at its centre; none between rings.
  const ShadedTexel vent = shade_rifle_texel(0, 7, {26.02f, 0, 5.6f + 2.5f}, kUp, kTs);
  EXPECT_NEAR(vent.height, -0.08f, 1e-5f);
  EXPECT_EQ(shade_rifle_texel(0, 7, {26.02f + 0.96f, 0, 5.6f + 2.5f}, kUp, kTs).height, 0);

  // Kind 10: the lamp glows at its centre.
  const ShadedTexel lamp = shade_rifle_texel(0, 10, {0, 0, 3.5f}, kUp, kTs);
  EXPECT_NEAR(lamp.r, 235, 1e-4f);
  EXPECT_NEAR(lamp.g, 60, 1e-4f);
  EXPECT_NEAR(lamp.b, 30, 1e-4f);
  EXPECT_EQ(lamp.specular, 240);

  // Kind 0: the slot of the first screw, dark and bright-specular; the standard finish untinted.
  const Vec3 screw{-19.6f, 0, 6.6f};
  const ShadedTexel head = shade_rifle_texel(0, 0, screw, kSide, kTs);
  EXPECT_NEAR(head.r, 12, 1e-4f);
  EXPECT_NEAR(head.g, 12 * kMetalGreen, 1e-4f);
  EXPECT_NEAR(head.specular, 170, 1e-4f);
  const float base_height = 0.003f * value_noise(screw, 44) + 0.002f * value_noise(screw, 90);
  EXPECT_NEAR(head.height, base_height - 0.028f, 1e-6f);
  EXPECT_NE(colour_of(shade_rifle_texel(2, 0, screw, kSide, kTs)), colour_of(head)) << "sand tints the frame";
  EXPECT_EQ(colour_of(shade_rifle_texel(2, 1, screw, kSide, kTs)), colour_of(shade_rifle_texel(0, 1, screw, kSide, kTs)))
      << "kind 1 keeps its colour in every finish";

  // Kind 6: deep inside the name plate, a quarter of the metal and three quarters grey 38.
  const Vec3 plate{-13, 0, 9.2f};
  const float metal = 2 * metal_grain(plate) + 60;
  EXPECT_NEAR(shade_rifle_texel(0, 6, plate, kSide, kTs).r, 0.25f * metal + 0.75f * 38, 1e-4f);
}

TEST(RifleMaterial, CheckeringHasDiamondsAndGroovesAndFadesAtTheFieldEdge) {
  // (x + z)/0.42 and (x − z)/0.42 both halves: a diamond's centre; both whole: a groove crossing.
  EXPECT_EQ(checkering_at({-6.3f, 0, -5.25f}).fade, 1.0f);
  EXPECT_NEAR(checkering_at({-0.42f * 14, 0, -0.42f * 12}).diamonds, 0.0f, 1e-6f);
  EXPECT_NEAR(checkering_at({-0.42f * 14.5f, 0, -0.42f * 12}).diamonds, 1.0f, 1e-6f);
  EXPECT_EQ(checkering_at({-3.6f, 0, -5}).fade, 0.0f);
  EXPECT_TRUE(in_checkered_grip({-6, 0, -5}, {0, -0.5f, 0.1f}));
  EXPECT_FALSE(in_checkered_grip({-6, 0, -5}, {0, 0.4f, 0.9f}));
  EXPECT_FALSE(in_checkered_grip({-3.5f, 0, -5}, kSide));
}

}  // namespace
}  // namespace bs
