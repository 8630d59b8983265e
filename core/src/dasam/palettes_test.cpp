/*
 * Exercises the choice of a section per triangle and the rebuilding of bone palettes on small
 * hand-made models. Most tests add points, sections and triangles to a SectionModel, run one step
 * on it and compare what the step leaves in the model: triangle sections, palettes, bindings and
 * report lines. Sections are numbered in the order in which they are added, and the expected
 * values are those numbers. Coverage and the gaze transfer are also called directly, and the
 * vertex grid is held against the full scan.
 */
#include "dasam/palettes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dasam/section_testing.h"

namespace bs {
namespace {

using fit_testing::at;
using fit_testing::SectionModel;
using Report = std::vector<std::string>;

TEST(TriangleCoverageTest, ACornerChangedBetweenTheCopiesCountsAtMostItsLaterShare) {
  SectionModel h;
  const std::vector<std::uint8_t> palette{1};
  const auto p = h.point(at(0, 0, 0), {{1, 200}, {2, 55}});
  const auto q = h.point(at(1, 0, 0), {{1, 100}});
  const auto r = h.point(at(0, 1, 0), {{1, 100}});
  h.triangle(p, q, r);
  const HautTriangle& t = h.model.triangles[0];

  // Palette {1} carries 200 of p's 255 and all of q and r, so overall it is 200 + 100 + 100 out of
  // 255 + 100 + 100.
  Coverage c = triangle_coverage(h.model, t, palette);
  EXPECT_FLOAT_EQ(c.smallest, 200.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.overall, 400.0f / 455.0f);

  // Steps 24 to 26 changed p: its binding before step 26 carries only 100 of 255.
  h.model.binding_after_24[p] = {{1, 255}};
  // The two copies of p's binding now differ, which makes the later share a cap. p counts 100
  // instead of 200 while its total stays 255, so the overall share falls to 300 of 455.
  h.model.binding_before_26[p] = {{1, 100}, {2, 155}};
  c = triangle_coverage(h.model, t, palette);
  EXPECT_FLOAT_EQ(c.smallest, 100.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.overall, 300.0f / 455.0f);

  // A later share above the earlier one never raises it.
  h.model.binding_before_26[p] = {{1, 250}, {2, 5}};
  EXPECT_FLOAT_EQ(triangle_coverage(h.model, t, palette).smallest, 200.0f / 255.0f);
}

TEST(SpecialMaterialTest, CloseSmallestSharesAreDecidedByTheOverallShare) {
  // In the first case A leads overall with 500 of 600 against 460, which outweighs B's lead of
  // 0.05 in the smallest share. In the second case B leads in both, 0.70 to 0.35 and 490 to 470 of
  // 600.
  struct Case {
    InfluenceList corner;
    std::uint64_t expected;
  };
  // Section A carries bones 1, 3, 4, section B 2, 3, 4. The first corner gives A 0.50 and B
  // 0.55 (or 0.35 and 0.70); the second corner favours A overall.
  for (const Case& c : {Case{{{2, 100}, {1, 90}, {4, 10}}, 0}, Case{{{2, 130}, {1, 60}, {4, 10}}, 1}}) {
    SectionModel h;
    h.body_materials = {"A", "B"};
    h.section("A", {1, 3, 4});
    h.section("B", {2, 3, 4});
    const auto p = h.point(at(0, 0, 0), c.corner);
    const auto q = h.point(at(1, 0, 0), {{3, 150}, {1, 50}});
    const auto r = h.point(at(0, 1, 0), {{3, 200}});
    // Section 7 does not exist in this model, so an expected 0 or 1 can only come from the step
    // itself.
    h.triangle(p, q, r, 7);
    ASSERT_TRUE(h.run(special_material));
    EXPECT_EQ(h.model.triangle_sections, (std::vector<std::uint64_t>{c.expected}));
    EXPECT_TRUE(h.model.report.empty());
  }
}

// Bone 7 carries most of the weight. Body holds both bones and would cover the triangle fully, but
// the light number 1 limits the choice to the two Glow sections, and Glow1 carries nothing of p
// and q. The second triangle has light number 0, goes to Body and is not counted in the report.
TEST(SpecialMaterialTest, ALightTriangleIsSteeredToTheGlowSectionThatCoversItBetter) {
  SectionModel h;
  h.light_materials = {{1, "Glow1"}, {1, "Glow2"}, {2, "Body"}};
  h.section("Body", {7, 5});
  h.section("Glow1", {5});
  h.section("Glow2", {7});
  const auto p = h.point(at(0, 0, 0), {{7, 255}});
  const auto q = h.point(at(1, 0, 0), {{7, 255}});
  const auto r = h.point(at(0, 1, 0), {{7, 200}, {5, 55}});
  h.triangle(p, q, r, 0, 1);
  h.triangle(p, q, r, 0, 0);
  ASSERT_TRUE(h.run(special_material));
  EXPECT_EQ(h.model.triangle_sections, (std::vector<std::uint64_t>{2, 0}));
  EXPECT_EQ(h.model.report, (Report{"  1 Dreiecke in ein Sondermaterial gelenkt"}));
}

TEST(SpecialMaterialTest, ATriangleNoPaletteCoversTakesTheSectionOfTheNearestVertex) {
  SectionModel h;
  h.body_materials = {"A", "B"};
  h.model.target_vertices = {at(0, 0, 0), at(10, 0, 0), at(3, 0, 0), at(3, 0, 0)};
  h.section("A", {1}, {0, 3});
  h.section("B", {2}, {1, 2});
  // Bone 9 is in neither palette, so coverage cannot decide. The corners average to (3, 0, 0), the
  // point from which the nearest vertex is sought.
  const auto p = h.point(at(2, 1, 0), {{9, 255}});
  const auto q = h.point(at(4, 0, 0), {{9, 255}});
  const auto r = h.point(at(3, -1, 0), {{9, 255}});
  h.triangle(p, q, r);
  ASSERT_TRUE(h.run(special_material));
  // Vertices 2 (B) and 3 (A) lie on the centre; A comes first among the candidates.
  EXPECT_EQ(h.model.triangle_sections, (std::vector<std::uint64_t>{0}));

  // Without vertex 3, A's nearest vertex is 3 units from the centre, while B's vertex 2 still lies
  // on it.
  h.model.section_vertices[0] = {0};
  ASSERT_TRUE(h.run(special_material));
  EXPECT_EQ(h.model.triangle_sections, (std::vector<std::uint64_t>{1}));
}

// The only section has a material outside the body list. The message prints the names as a quoted
// list, so the quotes inside a name must come out escaped.
TEST(SpecialMaterialTest, WithoutABodySectionTheFitEndsNamingTheBodyMaterials) {
  SectionModel h;
  h.body_materials = {"Body", "Sam \"Skin\""};
  h.section("Glow", {1});
  EXPECT_EQ(h.run(special_material).error(),
            "keiner der Abschnitte traegt ein nutzbares Material ([\"Body\", \"Sam \\\"Skin\\\"\"])");
}

// The scan is the reference for the grid, including which section wins a tie. The fixed seed
// repeats the same points in every run.
TEST(SectionVertexGridTest, FindsTheSameVertexAsTheScan) {
  std::mt19937 random(53);
  std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
  for (const bool far_vertex : {false, true}) {
    std::vector<SkinVertex> vertices;
    for (int i = 0; i < 2000; ++i) {
      // Snapped coordinates make equal distances common, so the tie order is tested too.
      vertices.push_back(
          at(std::round(coordinate(random)), std::round(coordinate(random) / 10.0f), std::round(coordinate(random))));
    }
    if (far_vertex) vertices.push_back(at(500, 0, 0));  // the grid grows sparse
    std::vector<std::vector<std::uint16_t>> section_vertices(4);
    for (std::uint16_t v = 0; v < vertices.size(); ++v) section_vertices[v % 4].push_back(v);
    section_vertices[2].push_back(5);  // a vertex in two sections
    // The candidates are out of numerical order, so a tie broken by section number instead of by
    // candidate order would show. Section 0 is left out, and its vertices must not be found.
    const std::vector<std::uint64_t> candidates{3, 1, 2};
    const SectionVertexGrid grid(candidates, section_vertices, vertices);
    for (int i = 0; i < 3000; ++i) {
      const float scale = i % 10 == 0 ? 20.0f : 1.0f;  // some points far outside
      const Vec3 point{std::round(coordinate(random)) * scale, std::round(coordinate(random)), std::round(coordinate(random))};
      ASSERT_EQ(grid.nearest_section(point), nearest_section_vertex_scan(candidates, section_vertices, vertices, point))
          << point.x << " " << point.y << " " << point.z;
    }
    // With a NaN coordinate no distance compares as smaller, so the answer rests on which vertex
    // is taken first; both ways must agree on that too.
    const Vec3 nan{std::nanf(""), 0, 0};
    EXPECT_EQ(grid.nearest_section(nan), nearest_section_vertex_scan(candidates, section_vertices, vertices, nan));
  }
}

// Three eye materials; the eye triangle's corners carry the eyeball mark.
TEST(EyeSectionTest, EyeTrianglesGoToTheFirstEyeSectionCarryingAllTheirBones) {
  SectionModel h;
  h.section("Body", {12, 40, 41});
  h.section("Sam_EYE_L", {12, 40});
  h.section("eye_r", {12, 41});
  const auto p = h.point(at(0, 0, 0), {{12, 255}});
  const auto q = h.point(at(1, 0, 0), {{12, 255}});
  const auto r = h.point(at(0, 1, 0), {{40, 255}});
  const auto s = h.point(at(1, 1, 0), {{41, 255}});
  // Only p is marked, and it is a corner of all three triangles, so one marked corner is enough to
  // make an eye triangle.
  h.model.eyeball_marks[p] = 1;
  h.triangle(p, q, r);
  h.triangle(p, q, s);
  h.triangle(p, r, q);
  ASSERT_TRUE(h.run(eye_section));
  // Body carries every bone used here and comes first, yet it is not chosen because its name does
  // not contain "eye" in any case of letters. Bone 40 leads to section 1, bone 41 to section 2.
  EXPECT_EQ(h.model.triangle_sections, (std::vector<std::uint64_t>{1, 2, 1}));
  EXPECT_EQ(h.model.eye_triangle_marks, (std::vector<std::uint8_t>{1, 1, 1}));
  EXPECT_EQ(h.model.eye_section_names, (std::vector<std::string>{"Sam_EYE_L", "eye_r"}));

  // Triangle 0 now needs 12, 40 and 41 together, which no single eye section has. The message
  // lists the bones corner by corner without removing repeats, hence 12 twice.
  h.model.binding[r] = {{40, 200}, {41, 55}};
  EXPECT_EQ(h.run(eye_section).error(), "kein Augenabschnitt traegt die Knochen [12, 12, 40, 41]");
}

// Triangle 0 in section A; triangles 1 to 3 in section B, one on each of its edges.
struct Surrounded {
  SectionModel h;
  Surrounded(std::vector<std::uint8_t> a, std::vector<std::uint8_t> b, InfluenceList p0, InfluenceList p2,
             std::size_t neighbours = 3) {
    h.section("A", std::move(a));
    h.section("B", std::move(b));
    const auto p = h.point(at(0, 0, 0), std::move(p0));
    const auto q = h.point(at(1, 0, 0), {{1, 1000}});
    const auto r = h.point(at(0, 1, 0), std::move(p2));
    h.triangle(p, q, r, 0);
    // The neighbours run along the shared edges in the opposite direction to triangle 0. Their
    // third points are all different, so they touch triangle 0 but share no edge with one another.
    const std::array<std::array<std::uint16_t, 2>, 3> edges{{{q, p}, {r, q}, {p, r}}};
    for (std::size_t e = 0; e < neighbours; ++e) {
      h.triangle(edges[e][0], edges[e][1], h.point(at(5.0f + e, 5, 0), {{1, 1000}}), 1);
    }
  }
  std::uint64_t section_after_vote() {
    EXPECT_TRUE(h.run(eye_section));
    return h.model.triangle_sections[0];
  }
};

TEST(EyeSectionTest, ATriangleFollowsItsNeighboursOnlyWithinTheCoverageTolerances) {
  struct Case {
    InfluenceList p0;
    InfluenceList p2;
    std::uint64_t expected;
  };
  // A carries bones 1 and 2, B only bone 1, so B's coverage is lower by what bone 2 carries.
  const Case cases[] = {
      {{{1, 991}, {2, 9}}, {{1, 1000}}, 1},                // smallest share 0.009 lower
      {{{1, 989}, {2, 11}}, {{1, 1000}}, 0},               // 0.011 lower
      {{{1, 500}, {3, 500}}, {{1, 943}, {2, 57}}, 1},      // overall 0.019 lower, smallest equal
      {{{1, 500}, {3, 500}}, {{1, 937}, {2, 63}}, 0},      // overall 0.021 lower
  };
  for (const Case& c : cases) {
    Surrounded s({1, 2}, {1}, c.p0, c.p2);
    EXPECT_EQ(s.section_after_vote(), c.expected) << c.p0[0].weight << " " << c.p2[0].weight;
    // The outer triangles see A on one edge only: a count of 1 never moves them.
    EXPECT_EQ(std::vector<std::uint64_t>(s.h.model.triangle_sections.begin() + 1, s.h.model.triangle_sections.end()),
              (std::vector<std::uint64_t>{1, 1, 1}));
  }
  // With equal palettes coverage cannot object, so only the number of neighbours counts: one
  // leaves the triangle in A, two move it to B.
  Surrounded one({1}, {1}, {{1, 1000}}, {{1, 1000}}, 1);
  EXPECT_EQ(one.section_after_vote(), 0u);
  Surrounded two({1}, {1}, {{1, 1000}}, {{1, 1000}}, 2);
  EXPECT_EQ(two.section_after_vote(), 1u);
}

TEST(GazeTransferTest, EyeWeightGoesToTheLastHeaviestEntryOrToTheHead) {
  std::bitset<256> eyes;
  eyes.set(30);
  eyes.set(31);
  struct Case {
    InfluenceList before;
    InfluenceList after;
  };
  // In turn: 40 + 15 goes to bone 6, the later of two equal entries; 200 + 100 is capped at 255; a
  // list of eye bones alone passes its 255 to the head; a list without eye bones stays as it is.
  const Case cases[] = {
      {{{5, 100}, {30, 40}, {6, 100}, {31, 15}}, {{5, 100}, {6, 155}}},
      {{{5, 200}, {30, 100}}, {{5, 255}}},
      {{{30, 200}, {31, 55}}, {{9, 255}}},
      {{{5, 255}}, {{5, 255}}},
  };
  for (const Case& c : cases) {
    InfluenceList list = c.before;
    give_up_gaze(list, eyes, 9);
    EXPECT_EQ(list, c.after) << influence_list_debug(c.before);
  }
}

// Bones: 0 root, 1 and 2 a left/right pair, 3 and 4 single bones, 5 spare.
struct PaletteModel {
  SectionModel h;
  PaletteModel() {
    h.name_bones({"B Root", "B L Finger", "B R Finger", "B Neck", "B Nose", "B Spare", "B L Brow", "B R Brow"});
  }
  void bound_triangle(std::uint64_t section, const std::vector<InfluenceList>& corners) {
    // The point count grows by three per call, so each triangle gets its own x and shares no
    // position with an earlier one.
    const float x = static_cast<float>(h.model.points.size());
    const auto p = h.point(at(x, 0, 0), corners[0]);
    const auto q = h.point(at(x, 1, 0), corners[1]);
    const auto r = h.point(at(x, 2, 0), corners[2]);
    h.triangle(p, q, r, section);
  }
};

// Body must keep bone 0 and can free only the slot of bone 5. The pair 1 and 2 needs two slots, so
// the lighter bone 3 gets it. Hands has three slots to spare, takes the pair into slots 1 and 2
// and leaves bone 7 in slot 3.
TEST(PalettesTest, APairThatDoesNotFitTheFreeSlotIsPassedOverForALaterSingleBone) {
  PaletteModel m;
  m.h.section("Body", {0, 5});
  m.h.section("Hands", {0, 5, 6, 7});
  m.bound_triangle(0, {{{1, 100}}, {{2, 100}, {0, 55}}, {{3, 50}}});
  m.bound_triangle(1, {{{1, 100}}, {{2, 100}}, {{0, 10}}});
  ASSERT_TRUE(m.h.run(gaze_for_lips));
  EXPECT_EQ(m.h.model.sections[0].palette, (std::vector<std::uint8_t>{0, 3}));
  EXPECT_EQ(m.h.model.sections[1].palette, (std::vector<std::uint8_t>{0, 1, 2, 7}));
  // The last two values are the slot and its new bone. The palettes from before the step stay in
  // palette_copy.
  EXPECT_EQ(m.h.model.palette_patches,
            (std::vector<PalettePatch>{{100, 1, 3}, {200, 1, 1}, {200, 2, 2}}));
  EXPECT_EQ(m.h.model.palette_copy, (std::vector<std::vector<std::uint8_t>>{{0, 5}, {0, 5, 6, 7}}));
  EXPECT_EQ(m.h.model.report, (Report{"  Palette Body nachgezogen: B Neck statt B Spare",
                                      "  Palette Hands nachgezogen: B L Finger statt B Spare, B R Finger statt B L Brow"}));
}

TEST(PalettesTest, AnOrphanedSideBoneIsTakenOutAgainButABoneWithoutSideNever) {
  PaletteModel m;
  m.h.section("Body", {0, 5, 6, 200});
  m.bound_triangle(0, {{{7, 100}}, {{4, 50}}, {{3, 40}, {0, 50}}});
  ASSERT_TRUE(m.h.run(gaze_for_lips));
  // Bone 7 ("B R Brow") took slot 1, bones 4 and 3 slots 2 and 3; slot 2 held bone 6 ("B L
  // Brow"), its partner, which so left every palette. Bone 200 has no name.
  EXPECT_EQ(m.h.model.sections[0].palette, (std::vector<std::uint8_t>{0, 5, 4, 3}));
  // Slot 1 ends with its old bone 5, so it needs no patch, although the report still lists that
  // exchange. Bones 4 and 3 have no side in their names and therefore no partner to lose.
  EXPECT_EQ(m.h.model.palette_patches, (std::vector<PalettePatch>{{100, 2, 4}, {100, 3, 3}}));
  EXPECT_EQ(m.h.model.report, (Report{"  Palette Body nachgezogen: B R Brow statt B Spare, B Nose statt B L Brow, B Neck statt ?",
                                      "  1 verwaiste Paarhaelften wieder ausgebaut"}));
}

TEST(PalettesTest, SkinPointsGiveUpTheirGazeOnlyWhenAMouthBoneLacksASlot) {
  // Bones: 0 root, 1 the head, 2 and 3 the eyes, 4 the mouth.
  for (const bool slot_free : {false, true}) {
    SectionModel h;
    h.name_bones({"B Root", "B Head", "B L Eye", "B R Eye", "BF Mouth"});
    // No triangle uses bone 1, so its slot can go to the mouth. With {0, 2} both bones are in use
    // and the mouth finds no slot, which sets off the gaze transfer.
    h.section("Face", slot_free ? std::vector<std::uint8_t>{0, 2, 1} : std::vector<std::uint8_t>{0, 2});
    const auto p = h.point(at(0, 0, 0), {{0, 200}, {2, 55}});
    const auto q = h.point(at(1, 0, 0), {{2, 255}});
    const auto r = h.point(at(0, 1, 0), {{4, 255}});
    const auto eye = h.point(at(1, 1, 0), {{2, 255}});
    h.model.eyeball_marks[eye] = 1;
    h.model.template_lip_bindings[q] = InfluenceList{{2, 100}, {4, 155}};
    h.triangle(p, q, r);
    h.triangle(q, eye, r);
    ASSERT_TRUE(h.run(gaze_for_lips));
    if (slot_free) {
      EXPECT_EQ(h.model.sections[0].palette, (std::vector<std::uint8_t>{0, 2, 4}));
      EXPECT_EQ(h.model.binding[q], (InfluenceList{{2, 255}}));
      continue;
    }
    // p still has bone 0 to take the 55, while q has only gaze weight and falls back to the head.
    // q's template lip binding is changed along with it, and bone 4 ends with 155 + 100.
    EXPECT_EQ(h.model.binding[p], (InfluenceList{{0, 255}}));
    EXPECT_EQ(h.model.binding[q], (InfluenceList{{1, 255}}));
    EXPECT_EQ(h.model.template_lip_bindings[q], (InfluenceList{{4, 255}}));
    EXPECT_EQ(h.model.binding[eye], (InfluenceList{{2, 255}}));
    // The eyeball point still needs bone 2, so the mouth finds no free slot.
    EXPECT_EQ(h.model.sections[0].palette, (std::vector<std::uint8_t>{0, 2}));
    EXPECT_EQ(h.model.report, (Report{"  2 Hautpunkte in Face geben die Blickfolge fuer die Lippen ab"}));
  }
}

}  // namespace
}  // namespace bs
