#include "dasam/light_rounding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dasam/section_testing.h"

namespace bs {
namespace {

using fit_testing::at;
using fit_testing::env_of;
using fit_testing::SectionModel;
using Report = std::vector<std::string>;

SkinVertex textured(SkinVertex p, std::uint16_t u, std::uint16_t v) {
  p.u = u;
  p.v = v;
  return p;
}

// Body section 0, light section 1 ("Glow", vertices 0..2 of the target); the donor's kind-1
// triangle lies around the origin and is in section 1.
struct LightScene {
  SectionModel h;

  explicit LightScene(std::vector<SkinVertex> target) {
    h.light_materials = {{1, "Glow"}};
    h.section("Body", {0});
    const std::uint64_t glow = h.section("Glow", {0});
    h.model.sections[glow].section.min_vertex = 0;
    h.model.sections[glow].section.max_vertex = 9;  // beyond the target's vertices: cut to them
    h.model.target_vertices = std::move(target);
    const auto a = h.point(textured(at(0, 0, 0), 10, 20), {{0, 255}});
    const auto b = h.point(textured(at(2, 0, 0), 30, 20), {{0, 255}});
    const auto c = h.point(textured(at(0, 2, 1), 10, 60), {{0, 255}});
    const auto d = h.point(textured(at(50, 0, 0), 999, 999), {{0, 255}});
    h.triangle(a, b, c, glow, 1);
    h.triangle(a, b, d, 0, 0);
  }
};

TEST(GoggleLightSpotTest, TheTargetSpotIsMeasuredInsideTheWidenedLightBox) {
  // Vertex 0 lies within 6 of the light triangle, vertex 1 beyond it, vertex 2 at the box's edge.
  LightScene scene({textured(at(-5, 1, 0), 100, 200), textured(at(9, 0, 0), 7000, 9000), textured(at(8, 8, 7), 300, 250)});
  ASSERT_TRUE(scene.h.run(goggle_light_spot));
  EXPECT_EQ(scene.h.model.report,
            (Report{"  Leuchtfleck an der Lage der DA-Leuchte gemessen", "  1 Abschnitt(e) auf CTs Leuchtfleck abgebildet"}));
  ASSERT_EQ(scene.h.model.light_mapping.size(), 1u);
  const LightSpot& spot = scene.h.model.light_mapping.at(1);
  EXPECT_EQ(spot.donor, (TextureRect{10, 30, 20, 60}));
  EXPECT_EQ(spot.target, (TextureRect{100, 300, 200, 250}));
}

TEST(GoggleLightSpotTest, WithoutAVertexInTheBoxTheWholeSectionCountsSilently) {
  LightScene scene({textured(at(40, 0, 0), 100, 200), textured(at(-40, 0, 0), 500, 50)});
  ASSERT_TRUE(scene.h.run(goggle_light_spot));
  EXPECT_EQ(scene.h.model.report, Report{"  1 Abschnitt(e) auf CTs Leuchtfleck abgebildet"});
  EXPECT_EQ(scene.h.model.light_mapping.at(1).target, (TextureRect{100, 500, 50, 200}));

  // Without light materials nothing is measured or said.
  LightScene none({textured(at(0, 0, 0), 1, 1)});
  none.h.light_materials.clear();
  ASSERT_TRUE(none.h.run(goggle_light_spot));
  EXPECT_TRUE(none.h.model.report.empty());
  EXPECT_TRUE(none.h.model.light_mapping.empty());
}

TEST(SectionByteBindingTest, BindingsAreWrittenAsTheirPaletteCarriesThem) {
  using Pairs = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
  EXPECT_EQ(section_byte_binding({{1, 255}}, std::vector<std::uint8_t>{1}), (Pairs{{1, 255}}));
  EXPECT_EQ(section_byte_binding({{1, 200}, {4, 55}}, std::vector<std::uint8_t>{1, 4}), (Pairs{{1, 200}, {4, 55}}));
  // The heaviest takes the rounding rest; bones the palette lacks fall away; five become four.
  EXPECT_EQ(section_byte_binding({{4, 3}, {9, 2}, {1, 2}}, std::vector<std::uint8_t>{1, 4, 9}), (Pairs{{1, 72}, {4, 111}, {9, 72}}));
  EXPECT_EQ(section_byte_binding({{4, 100}, {7, 100}}, std::vector<std::uint8_t>{7}), (Pairs{{7, 255}}));
  EXPECT_EQ(section_byte_binding({{1, 60}, {2, 50}, {3, 40}, {4, 30}, {5, 20}}, std::vector<std::uint8_t>{5, 4, 3, 2, 1}),
            (Pairs{{1, 87}, {2, 70}, {3, 56}, {4, 42}}));
  EXPECT_FALSE(section_byte_binding({{4, 100}}, std::vector<std::uint8_t>{7}));
}

TEST(RoundingParamsTest, EachVariableOverridesItsOwnField) {
  RoundingParams expected;
  EXPECT_EQ(rounding_params(env_of({})), expected);

  // The head's crease angle alone; class 3 keeps 75.
  RoundingParams head = rounding_params(env_of({{"RUND_KNICK_KOPF", "30"}}));
  EXPECT_EQ(head.crease_angles, (std::array<float, 4>{0.0f, 30.0f, 75.0f, 75.0f}));
  head.crease_angles[1] = 44.0f;
  EXPECT_EQ(head, expected);

  const RoundingParams all = rounding_params(env_of({{"RUND_KNICK_ARM", "60.5"},
                                                     {"RUND_STUFEN", "+3"},
                                                     {"RUND_PFEIL", "1e-2"},
                                                     {"RUND_KURZ", "0.5"},
                                                     {"RUND_GELENK", "0.1"}}));
  EXPECT_EQ(all.crease_angles, (std::array<float, 4>{0.0f, 44.0f, 60.5f, 75.0f}));
  EXPECT_EQ(all.levels, 3u);
  EXPECT_EQ(all.min_bulge, 0.01f);
  EXPECT_EQ(all.min_length, 0.5f);
  EXPECT_EQ(all.max_weight_change, 0.1f);
  EXPECT_EQ(rounding_params(env_of({{"RUND_STUFEN", "-3"}, {"RUND_PFEIL", " 1"}})), expected);
}

// Bones for the region classes: hands at x = +-30 in the skeleton frame, so that each side's
// margin is 26 with the default RUND_HAND.
struct RegionScene {
  SectionModel h;

  RegionScene() {
    h.name_bones({"B Head", "B R Forearm", "B L UpperArm", "BF Jaw", "BR Shoulder", "B L Hand", "B R Hand", "BF L Eye",
                  "B Spine", "B R Shoulder"});
    h.model.bones[4].parent = 1;
    h.model.bone_transforms.resize(h.model.bones.size());
    h.model.bone_transforms[5].position = {30, 0, 0};
    h.model.bone_transforms[6].position = {-30, 0, 0};
    h.model.mouth_centre = {0, -8, 160};
    h.section("Body", {0, 1, 2, 3, 4, 7, 8, 9});
  }

  std::vector<std::uint8_t> classes(std::map<std::string, std::string> env = {}) {
    for (std::size_t p = 0; p + 2 < h.model.points.size(); p += 3) {
      h.triangle(static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(p + 1), static_cast<std::uint16_t>(p + 2));
    }
    EXPECT_TRUE(h.run(prepare_output, env));
    EXPECT_TRUE(h.run(round_3d, env));
    return h.model.region_classes;
  }
};

TEST(RoundTest, PointsFallIntoHeadArmAndOtherRegions) {
  RegionScene scene;
  SectionModel& h = scene.h;
  h.point(at(0, -8, 170), {{0, 153}, {8, 102}});      // 60 % head away from the mouth: head
  h.point(at(0, -8, 163), {{0, 153}, {8, 102}});      // the same within 5 of the mouth: other
  h.point(at(0, -8, 170), {{3, 153}, {8, 102}});      // the jaw is no head bone: other
  h.point(at(-10, 0, 130), {{1, 153}, {8, 102}});     // 60 % right forearm inside the right margin: arm
  h.point(at(-27, 0, 130), {{1, 153}, {8, 102}});     // beyond the margin (26): other
  h.point(at(20, 0, 130), {{2, 128}, {8, 127}});      // just half on the left upper arm: arm
  h.point(at(-10, 0, 130), {{4, 128}, {8, 127}});     // the right shoulder helper counts as arm
  h.point(at(0, -8, 175), {{7, 128}, {0, 127}});      // an eye bone is head
  h.point(at(0, 0, 100), {{200, 255}});               // a bone beyond the skeleton counts nowhere
  h.point(at(-10, 0, 130), {{9, 128}, {8, 127}});     // "B R Shoulder" is no helper: other
  h.point(at(0, 0, 100), {{8, 255}});
  h.point(at(0, 0, 100), {{8, 255}});
  EXPECT_EQ(scene.classes(), (std::vector<std::uint8_t>{1, 0, 0, 2, 0, 2, 2, 1, 0, 0, 0, 0}));

  // RUND_HAND widens the margin: the far forearm point becomes arm.
  RegionScene wider;
  wider.h.point(at(-27, 0, 130), {{1, 153}, {8, 102}});
  wider.h.point(at(-10, 0, 130), {{1, 153}, {8, 102}});
  wider.h.point(at(0, 0, 100), {{8, 255}});
  EXPECT_EQ(wider.classes({{"RUND_HAND", "2.5"}}), (std::vector<std::uint8_t>{2, 2, 0}));
}

TEST(RoundTest, OnlyPlacesWrittenAlikeEverywhereAreMarkedUniform) {
  SectionModel h;
  h.name_bones({"B Spine", "B Pelvis", "B Hip", "B Neck", "B Thigh"});
  h.section("A", {1});
  h.section("B", {1, 4});
  // Place 1: two copies, written (1, 255) in A and (1, 200), (4, 55) in B.
  const auto p = h.point(at(0, 0, 0), {{1, 255}});
  const auto q = h.point(at(0, 0, 0), {{1, 200}, {4, 55}});
  // Place 2: written (1, 255) in both.
  const auto r = h.point(at(1, 0, 0), {{1, 255}});
  const auto s = h.point(at(1, 0, 0), {{1, 255}});
  // Place 3 in A only, place 4 in B only; place 5 has no bone of A's palette.
  const auto t = h.point(at(0, 1, 0), {{1, 255}});
  const auto u = h.point(at(1, 1, 0), {{1, 100}, {4, 155}});
  const auto w = h.point(at(2, 1, 0), {{4, 255}});
  h.triangle(p, r, t, 0);
  h.triangle(q, s, u, 1);
  h.triangle(w, r, t, 0);
  ASSERT_TRUE(h.run(prepare_output));
  EXPECT_EQ(h.model.output_sections[r], (std::vector<std::uint64_t>{0}));
  ASSERT_TRUE(h.run(round_3d));
  EXPECT_EQ(h.model.uniform_marks, (std::vector<std::uint8_t>{0, 0, 1, 1, 1, 1, 0}));
  ASSERT_EQ(h.model.report.size(), 1u);
  EXPECT_EQ(h.model.report[0],
            "  3d: abgerundet -- 3 -> 3 Dreiecke, 0 neue Punkte; Kanten geteilt je Stufe [] (davon gewoelbt), groesster "
            "Pfeil 0.000; 0 Orte im Gebiet Kopf, 0 Arm, 2 Orte nicht ueberall gleich geschrieben");
  EXPECT_TRUE(h.model.rounded);
  EXPECT_EQ(h.model.donor_point_count, 7u);

  // A holster offset, an eyeball mark or a light triangle keeps a place from being uniform.
  h.model.rounded = false;
  h.model.report.clear();
  h.model.holster_offsets.assign(h.model.points.size(), 0.0f);
  h.model.holster_offsets[r] = -0.5f;
  h.model.eyeball_marks[t] = 1;
  h.light_materials = {{3, "Glow"}};
  h.model.triangles[1].kind = 3;
  ASSERT_TRUE(h.run(prepare_output));
  ASSERT_TRUE(h.run(round_3d));
  EXPECT_EQ(h.model.special_marks, (std::vector<std::uint8_t>{0, 1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(h.model.uniform_marks, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace bs
