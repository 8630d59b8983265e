/*
 * Tests the sheet bake from its geometry helpers up to whole sheets. The helpers get a few
 * hand-made triangles or pixels with expected values that can be worked out on paper. The sheet
 * tests build kit data, write it to bytes and read it back as RifleData; they start with all parts
 * skipped and switch on just what they need. Where whole sheets cannot be predicted by hand, a
 * bake is compared with another one: without the slope merge, or from several threads.
 */
#include "neuwaffen/rifle_sheet_bake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "testkit/rifle_data_writer.h"

namespace bs {
namespace {

using testkit::KitRifleData;
using testkit::KitRifleTriangle;

// A quad of two triangles over the texture rectangle [u0, u1] × [v0, v1] (in 1/2048 steps of the
// sheet), laid on the plane y = 0 from x = x0 over 4 × 4 model units, normals towards −y; the
// detail coordinates span the whole picture.
std::vector<KitRifleTriangle> kit_quad(std::uint16_t u0, std::uint16_t u1, std::uint16_t v0, std::uint16_t v1,
                                       float x0, std::uint8_t kind, std::uint8_t image_set, std::uint16_t group) {
  // Builds one corner of the quad; the two flags choose its side in position, texture and detail
  // coordinates alike, so the three stay aligned.
  const auto corner = [&](bool right, bool top) {
    testkit::KitRifleCorner c;
    c.position = {x0 + (right ? 4.0f : 0.0f), 0, top ? 4.0f : 0.0f};
    c.normal = {0, -127, 0};
    c.uv = {right ? u1 : u0, top ? v1 : v0};
    c.detail_uv = {std::uint16_t(right ? 65535 : 0), std::uint16_t(top ? 65535 : 0)};
    return c;
  };
  // Both triangles share the diagonal and run the same way round, so their face normals point
  // towards −y like the stored corner normals.
  KitRifleTriangle a{{corner(false, false), corner(true, false), corner(true, true)}, group, kind, image_set};
  KitRifleTriangle b{{corner(false, false), corner(true, true), corner(false, true)}, group, kind, image_set};
  return {a, b};
}

// Kit data with every part left out of the bake and all sheets 256 texels at 32 per unit.
KitRifleData kit_unbaked() {
  KitRifleData kit = testkit::kit_rifle_data();
  for (auto& sheet : kit.sheets) sheet = {256, 32.0f};
  // A test bakes just the slots it replaces or switches on afterwards, whatever the standard kit
  // contains.
  for (auto& part : kit.parts) part.skip_bake = 1;
  return kit;
}

RifleData read_kit(const KitRifleData& kit) {
  auto rifle = read_hd_rifle_data(testkit::rifle_data_bytes(kit));
  EXPECT_TRUE(rifle) << rifle.error();
  // A failed read has been reported above, and the test goes on with empty data; ASSERT_TRUE
  // cannot be used in a function that returns a value.
  return std::move(rifle).value_or(RifleData{});
}

// Sheet 0 with the frame (slot 0) painted from picture set 0, whose normal picture leans hard
// towards +x, and the shotgun (slot 6) shaded procedurally beside it.
KitRifleData kit_two_parts() {
  KitRifleData kit = kit_unbaked();
  // On 256 texels the steps 100 to 900 are x = 12.5 to 112.5, and the shotgun's 1100 to 1900 are
  // 137.5 to 237.5. The gap between them lets a test separate the two islands by column.
  kit.parts[0] = {0, 0, kit_quad(100, 900, 100, 900, 0, 2, 0, 1), {}};
  kit.parts[6] = {0, 0, kit_quad(1100, 1900, 300, 1700, 10, 7, 255, 2), {}};
  // All four pixels are alike, so the lean does not depend on where the picture is sampled.
  kit.image_sets[0][1] = {2, 2, testkit::Bytes{240, 128, 200, 240, 128, 200, 240, 128, 200, 240, 128, 200}};
  return kit;
}

// An image without pixels passes too, so it says nothing about the size.
bool all_pixels(const RgbaImage& image, std::array<std::uint8_t, 4> pixel) {
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    if (!std::equal(pixel.begin(), pixel.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(i))) return false;
  return true;
}

TEST(RifleSheetBake, SheetWithoutBakedPartsIsBackground) {
  // The second case puts a part on sheet 2 that would fill it completely, so only its skip flag
  // keeps the sheet empty.
  const std::vector<std::pair<std::string, std::function<void(KitRifleData&)>>> cases = {
      {"no part on the sheet", [](KitRifleData&) {}},
      {"only a skipped part", [](KitRifleData& kit) { kit.parts[2] = {2, 1, kit_quad(0, 2048, 0, 2048, 0, 0, 0, 0), {}}; }},
  };
  for (const auto& [name, change] : cases) {
    KitRifleData kit = kit_unbaked();
    change(kit);
    const auto sheets = build_rifle_sheet(read_kit(kit), 2);
    ASSERT_TRUE(sheets) << name;
    EXPECT_EQ(sheets->covered, 0u) << name;
    EXPECT_EQ(sheets->D.width, 256u) << name;
    EXPECT_TRUE(all_pixels(sheets->D, {36, 35, 36, 255})) << name;
    EXPECT_TRUE(all_pixels(sheets->N, {128, 128, 255, 255})) << name;
    EXPECT_TRUE(all_pixels(sheets->S, {90, 90, 90, 255})) << name;
  }
}

TEST(RifleSheetBake, SheetIndexPastTheSixSheetsIsRefused) {
  const RifleData rifle = read_kit(kit_unbaked());
  // 6 is the first number past the end, which catches a comparison that is off by one.
  for (const std::size_t index : {6u, 7u, 255u}) {
    const auto sheets = build_rifle_sheet(rifle, index);
    ASSERT_FALSE(sheets);
    EXPECT_EQ(sheets.error(), "rifle: there is no sheet number " + std::to_string(index));
  }
}

TEST(RifleSheetBake, BevelWidthIsTwoAndAHalfTexelsButAtLeastSevenHundredths) {
  // 2.6 / 100 is 0.026 and is raised to the floor; the next two lie above it, with 2.6 / 10 = 0.26
  // and 2.6 / 26 = 0.1.
  EXPECT_FLOAT_EQ(rifle_bevel_width(100), 0.07f);
  EXPECT_FLOAT_EQ(rifle_bevel_width(10), 0.26f);
  EXPECT_FLOAT_EQ(rifle_bevel_width(26), 0.1f);
  KitRifleData kit = kit_unbaked();
  // The other sheets keep 32 texels per unit, or 0.08125, so a context that read the wrong sheet's
  // scale would show.
  kit.sheets[4] = {256, 10.0f};
  EXPECT_FLOAT_EQ(make_rifle_shade_context(read_kit(kit), 4).bevel_width, 0.26f);
}

// Triangle t on z = 0 and its neighbour u below the shared edge A–B, meeting at 90°: the edge
// is convex and each triangle's far corner lies 1 from it.
struct Fold {
  Vec3 t_normal{0, 0, 1};
  Vec3 u_normal{0, -1, 0};
  // With +1 the faces still meet at 90° and the normals still differ, so the convexity check alone
  // decides.
  float far_z = -1;  // u's far corner; above the plane the edge is concave
  PartKind kind = 0;
  Vec3 offset{};     // added to u's copies of A and B
};

std::vector<PartTriangle> fold(const Fold& f) {
  const Vec3 a{0, 0, 0}, b{1, 0, 0};
  PartTriangle t, u;
  t.position = {a, b, Vec3{0, 1, 0}};
  t.normal = {f.t_normal, f.t_normal, f.t_normal};
  // u runs the shared edge from B to A, against t's direction, as neighbours on one surface do;
  // this makes its face normal −y, pointing outwards.
  u.position = {b + f.offset, a + f.offset, Vec3{0.5f, 0, f.far_z}};
  u.normal = {f.u_normal, f.u_normal, f.u_normal};
  t.kind = u.kind = f.kind;
  return {t, u};
}

TEST(RifleSheetBake, CreaseOnlyOnConvexSplitEdgesBetweenTwoTriangles) {
  // Halfway between the two face normals; given to both triangles, it leaves no split at the edge.
  const Vec3 smooth{0, -0.7071f, 0.7071f};
  struct Case {
    std::string name;
    std::vector<PartTriangle> triangles;
    float crease;
  };
  // Each case after the first changes one thing about the plain fold. Offsets up to 0.0002 are at
  // most 0.4 of a weld step and round away, while 0.001 is two steps and leaves both edges open.
  // Kind 1 is not among the creasable kinds.
  std::vector<Case> cases = {
      {"split normals at 90°", fold({}), 1.0f},
      {"corners welded within 1/4000", fold({.offset = {0.0001f, -0.0001f, 0.0002f}}), 1.0f},
      {"smoothed normals", fold({.t_normal = smooth, .u_normal = smooth}), 0.0f},
      {"concave", fold({.far_z = 1}), 0.0f},
      {"kind without bevels", fold({.kind = 1}), 0.0f},
      {"corners apart", fold({.offset = {0.001f, 0, 0}}), 0.0f},
  };
  std::vector<PartTriangle> three = fold({});
  // The second triangle of another fold lies on the same edge A–B but reaches down to −2, so the
  // edge gets a third use and no longer has a single neighbour.
  three.push_back(fold({.far_z = -2})[1]);
  cases.push_back({"edge of three triangles", three, 0.0f});
  for (const Case& c : cases) {
    const std::vector<EdgeRecord> records = rifle_edge_records(c.triangles);
    ASSERT_EQ(records.size(), c.triangles.size());
    // Corner 2 faces the shared edge in both; the other edges are open.
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_NEAR(records[i].crease(2), c.crease, 1e-3f) << c.name << " triangle " << i;
      // Compared exactly, as an open edge returns a plain 0 before any arithmetic.
      EXPECT_EQ(records[i].crease(0), 0.0f) << c.name;
      EXPECT_EQ(records[i].crease(1), 0.0f) << c.name;
    }
  }
  // Distances of each corner from its opposite edge.
  const EdgeRecord t = rifle_edge_records(fold({}))[0];
  EXPECT_FLOAT_EQ(t.distance(2), 1.0f);
  // Corner A lies √½ from the slanted edge between (1, 0) and (0, 1); the other two corners are 1
  // from their edges.
  EXPECT_FLOAT_EQ(t.distance(0), std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(t.distance(1), 1.0f);
}

TEST(RifleSheetBake, WeldNumbersCornersByRoundedPositionInOrderOfFirstUse) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  PartTriangle a, b;
  a.position = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{nan, nan, nan}};
  // Both large values are still finite floats, but times 2000 they are far beyond 2^63.
  b.position = {Vec3{1.00024f, 0, 0}, Vec3{1e30f, 0, 0}, Vec3{3e38f, 0, 0}};
  const std::vector<WeldedTriangle> welded = weld_part_vertices(std::vector{a, b});
  // NaN rounds to 0 and welds with the origin; 1.00024 rounds to 2000 like 1; every value past
  // the 64-bit range takes its end.
  EXPECT_EQ(welded[0], (WeldedTriangle{0, 1, 0}));
  // The numbers run on without gaps: a corner that welds to an earlier one uses none up.
  EXPECT_EQ(welded[1], (WeldedTriangle{1, 2, 2}));
}

TEST(RifleSheetBake, SliverFlagsThinBentTrianglesOfFourKinds) {
  const auto triangle = [](float height, Vec3 normal, PartKind kind) {
    PartTriangle t;
    // The base is 1 and the longest edge, so the triangle's height is the argument itself.
    t.position = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0.5f, height, 0}};
    // Two corners stay straight, since a single bent corner must be enough.
    t.normal = {Vec3{0, 0, 1}, Vec3{0, 0, 1}, normal};
    t.kind = kind;
    return t;
  };
  const Vec3 bent{0, 0.2f, 0.97f};  // 0.97 < 0.9903 against the face
  const std::vector<PartTriangle> triangles = {
      triangle(0.1f, bent, 0), triangle(0.1f, bent, 1),  triangle(0.1f, bent, 14), triangle(0.1f, bent, 17),
      triangle(0.1f, bent, 2), triangle(0.1f, {0, 0, 1}, 0), triangle(0.2f, bent, 0),
      triangle(0.1f, {0, 0, -1}, 0),  // the face normal of this corner order is +z
  };
  // Unflagged are the bent triangle of kind 2, the one with straight normals and the one 0.2 high.
  // The last is flagged because a normal pointing backwards gives −1, which is below the limit as
  // well.
  EXPECT_EQ(rifle_sliver_flags(triangles), (std::vector<std::uint8_t>{1, 1, 1, 1, 0, 0, 0, 1}));
}

TEST(RifleSheetBake, DetailFrameTakesTextureStepsToDetailStepsWithUnitDeterminant) {
  const auto frame = [](std::array<TexCoord, 3> detail, std::array<TexCoord, 3> uv) {
    PartTriangle t;
    t.uv = uv;
    return rifle_detail_frame({detail, 0}, t);
  };
  // Equal steps of 0.1 along u and v, so what a frame shows beyond the identity comes from the
  // detail coordinates.
  const std::array<TexCoord, 3> uv = {TexCoord{0.1f, 0.1f}, TexCoord{0.2f, 0.1f}, TexCoord{0.1f, 0.2f}};
  // Here the detail determinant is 0.5 · 1 − 1 · 0.5 = 0; the next case passes that check and
  // stops at the second determinant instead.
  EXPECT_EQ(frame({TexCoord{0, 0}, TexCoord{0.5f, 0.5f}, TexCoord{1, 1}}, uv), DetailFrame{}) << "collinear";
  EXPECT_EQ(frame({TexCoord{0, 0}, TexCoord{1, 0}, TexCoord{0, 1}}, {TexCoord{0.3f, 0.3f}, TexCoord{0.3f, 0.3f},
                                                                     TexCoord{0.4f, 0.4f}}),
            DetailFrame{})
      << "texture coordinates without area";
  // Three times as large in both directions, a uniform scale that the normalisation removes.
  const DetailFrame scaled = frame({TexCoord{0, 0}, TexCoord{0.3f, 0}, TexCoord{0, 0.3f}}, uv);
  EXPECT_NEAR(scaled.k00, 1, 1e-5f);
  EXPECT_NEAR(scaled.k10, 0, 1e-5f);
  EXPECT_NEAR(scaled.k01, 0, 1e-5f);
  EXPECT_NEAR(scaled.k11, 1, 1e-5f);
  // Detail coordinates turned a quarter: a step along u becomes a step along the detail's v.
  const DetailFrame turned = frame({TexCoord{0, 0}, TexCoord{0, 0.5f}, TexCoord{-0.5f, 0}}, uv);
  EXPECT_NEAR(turned.k00, 0, 1e-5f);
  EXPECT_NEAR(turned.k10, 1, 1e-5f);
  EXPECT_NEAR(turned.k01, -1, 1e-5f);
  EXPECT_NEAR(turned.k11, 0, 1e-5f);
  // Stretched twice as far along u as along v: the determinant is scaled back to 1.
  const DetailFrame stretched = frame({TexCoord{0, 0}, TexCoord{0.4f, 0}, TexCoord{0, 0.1f}}, uv);
  EXPECT_NEAR(stretched.k00, 2, 1e-5f);
  EXPECT_NEAR(stretched.k11, 0.5f, 1e-5f);
}

TEST(RifleSheetBake, MedianIsTheUpperMiddleGreyLevel) {
  // The grey levels are 10, 40, 20 and 30; sorted, the one at index 2 is 30.
  EXPECT_EQ(image_set_median({2, 2, {10, 10, 11, 40, 40, 40, 20, 20, 20, 30, 31, 31}}), 30.0f);
  EXPECT_EQ(image_set_median({3, 1, {5, 5, 5, 1, 1, 2, 3, 3, 3}}), 3.0f);
  // 764 / 3 is 254.67 and is cut to 254, not rounded up.
  EXPECT_EQ(image_set_median({1, 1, {255, 255, 254}}), 254.0f);
}

TEST(RifleSheetBake, SlopeMergeTiltsOnlyTexelsWithASlope) {
  // The last texel is far from a unit normal, so decoding and encoding it again would show;
  // without a slope its bytes must stay as they are.
  RgbaImage normal{{128, 128, 255, 77, 128, 128, 255, 77, 128, 128, 255, 77, 10, 20, 30, 40}, 4, 1};
  const float nz = -0.0f;
  merge_slopes(normal, std::vector<TexelSlope>{{1, 0}, {0, 0}, {nz, nz}, {0, 0}});
  // For slope 1 on a flat texel the length is about 1.417, so x becomes 0.708 or 218 and z 0.706
  // or 217. Alpha 77 is kept.
  EXPECT_EQ(normal.pixels, (std::vector<std::uint8_t>{218, 128, 217, 77, 128, 128, 255, 77, 128, 128, 255, 77, 10,
                                                      20, 30, 40}));
  // A steep slope bottoms out z at 0.2 and clamps every channel to a byte.
  RgbaImage steep{{0, 0, 0, 255}, 1, 1};
  merge_slopes(steep, std::vector<TexelSlope>{{-1e6f, 1e6f}});
  // The slopes outweigh the stored normal, so x and y end near ∓0.707, which is 37 and 218, and z
  // near 0, which is 128.
  EXPECT_EQ(steep.pixels, (std::vector<std::uint8_t>{37, 218, 128, 255}));
}

TEST(RifleSheetBake, PictureSlopesReachCoveredTexelsButNotGrownOnes) {
  const RifleData rifle = read_kit(kit_two_parts());
  RifleShadeContext context = make_rifle_shade_context(rifle, 0);
  ASSERT_EQ(context.parts.size(), 2u);
  EXPECT_EQ(context.names[1], "FN2000_SAM_Shotgun");
  std::vector<std::span<const PartTriangle>> lists;
  for (const RiflePart* part : context.parts) lists.emplace_back(part->triangles);
  // The same bake without the merge: its normal sheet is the state before, and context.slopes
  // records what the merge will read.
  const BakedSheets plain =
      bake_mesh_sheets(lists, 256, 32.0f, [&](std::size_t l, std::size_t t, std::array<float, 3> b, std::uint64_t i,
                                              PartKind kind, Vec3 p, Vec3 n, float ts) {
        return render_finish_texel(context, l, t, b, i, kind, p, n, ts);
      });
  const auto merged = build_rifle_sheet(rifle, 0);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->D, plain.D);
  EXPECT_EQ(merged->S, plain.S);
  EXPECT_EQ(merged->covered, plain.covered);
  std::size_t sloped = 0, grown_only = 0;
  for (std::size_t i = 0; i < context.slopes.size(); ++i) {
    const bool has_slope = context.slopes[i] != TexelSlope{0, 0};
    const bool same = std::equal(plain.N.pixels.begin() + 4 * i, plain.N.pixels.begin() + 4 * i + 4,
                                 merged->N.pixels.begin() + 4 * i);
    // Holds in both directions: a texel with a slope must change and one without must not.
    EXPECT_EQ(same, !has_slope) << "texel " << i;
    sloped += has_slope;
    // Left of x = 120 only the frame's island and the ring the baker grew around it are painted.
    const bool painted = plain.D.pixels[4 * i] != 36 || plain.D.pixels[4 * i + 2] != 36;
    grown_only += i % 256 < 120 && painted && !has_slope;
  }
  // The frame's island is about 100 by 100 texels, so 1000 leaves a wide margin.
  EXPECT_GT(sloped, 1000u);
  EXPECT_LT(sloped, plain.covered) << "the procedural part leaves no slopes";
  // Makes sure the grown ring exists; otherwise the loop would have proved nothing about it.
  EXPECT_GT(grown_only, 0u);
}

TEST(RifleSheetBake, SheetBakesTheSameOnOneAndOnFourThreads) {
  const RifleData rifle = read_kit(kit_two_parts());
  const auto alone = build_rifle_sheet(rifle, 0);
  ASSERT_TRUE(alone);
  EXPECT_GT(alone->covered, 0u);
  // The slots start as errors, so a thread that wrote nothing would fail below. Each thread writes
  // its own slot and the vector is not resized, so no lock is needed.
  std::vector<std::expected<BakedSheets, std::string>> results(4, std::unexpected(std::string("not run")));
  {
    // The jthreads join when this block ends, so all results are written before they are read.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
      threads.emplace_back([&rifle, &results, i] { results[i] = build_rifle_sheet(rifle, 0); });
  }
  for (const auto& result : results) {
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->covered, alone->covered);
    EXPECT_EQ(result->D, alone->D);
    EXPECT_EQ(result->N, alone->N);
    EXPECT_EQ(result->S, alone->S);
  }
}

TEST(RifleSheetBake, ReflexSightSheetsRecolourTheDot) {
  KitRifleData kit = kit_unbaked();
  kit.parts[11].skip_bake = 0;
  // Three pixels: red leading by 120, which is dot, then two of the surround with alpha 10, raised
  // to 150, and alpha 200, kept.
  kit.reflex_colour = {3, 1, testkit::Bytes{200, 100, 60, 10, 120, 100, 60, 10, 120, 100, 60, 200}};
  const RifleData rifle = read_kit(kit);
  const std::vector<Sheet> sheets = build_reflex_sight_sheets(rifle);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].name, "FN2000_SAM_Reflex_D");
  EXPECT_EQ(sheets[0].image.pixels,
            (std::vector<std::uint8_t>{255, 48, 28, 255, 86, 26, 20, 150, 86, 26, 20, 200}));
  EXPECT_EQ(sheets[1].name, "FN2000_SAM_Reflex_N");
  EXPECT_EQ(sheets[1].image, rifle.reflex_normal);

  // Each entry breaks one of the three conditions in a kit that otherwise yields both sheets.
  const std::vector<std::pair<std::string, std::function<void(KitRifleData&)>>> none = {
      {"sight not baked", [](KitRifleData& k) { k.parts[11].skip_bake = 1; }},
      {"sight on another sheet", [](KitRifleData& k) { k.parts[11].sheet = 4; }},
      {"no glass", [](KitRifleData& k) { k.glass.triangles.clear(); }},
  };
  for (const auto& [name, change] : none) {
    KitRifleData changed = kit;
    change(changed);
    EXPECT_TRUE(build_reflex_sight_sheets(read_kit(changed)).empty()) << name;
  }
}

}  // namespace
}  // namespace bs
