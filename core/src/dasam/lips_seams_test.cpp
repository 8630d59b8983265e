/*
 * Checks both fitting steps and the two helpers they rest on, using small models built by hand.
 * Each test sets up sections with chosen palettes, adds points with known bindings, joins them by
 * triangles and runs one step. It then compares the bindings, and often also the exact report and
 * diagnostic lines, so a changed wording or count fails here too. Points at equal coordinates
 * become copies of one place, so positions matter as much as bindings; Filler supplies the
 * remaining corners where they cannot touch the place under test.
 */
#include "dasam/lips_seams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dasam/section_testing.h"

namespace bs {
namespace {

using fit_testing::at;
using fit_testing::SectionModel;
using Report = std::vector<std::string>;

// Points away from the place under test, each at a position of its own.
struct Filler {
  // The first point lands at x = 101, beyond the coordinates the tests use for their own points,
  // and each call moves on by 1 so that no two fillers merge into a place.
  float next = 100.0f;
  std::uint16_t add(SectionModel& h, InfluenceList binding) {
    next += 1.0f;
    return h.point(at(next, 50, 0), std::move(binding));
  }
};

// Section 1 holds bone 1 only, so it decides: it carries 60, 50 and 49 of 100, and the last falls
// short of half. Section 0 carries everything and would accept all three.
TEST(LipsTest, ALipPlaceTakesItsTemplateOnlyWhereEverySectionCarriesHalfOfIt) {
  struct Case {
    InfluenceList lip;
    bool accepted;
  };
  const Case cases[] = {
      {{{1, 60}, {2, 40}}, true},
      {{{1, 50}, {2, 50}}, true},
      {{{1, 49}, {2, 51}}, false},
  };
  for (const Case& c : cases) {
    SectionModel h;
    Filler far;
    h.section("Lips", {1, 2});
    h.section("Face", {1});  // lacks bone 2
    const auto a = h.point(at(1, 2, 3), {{1, 255}});
    const auto b = h.point(at(1, 2, 3), {{1, 255}});
    h.model.template_lip_bindings[a] = c.lip;
    h.triangle(a, far.add(h, {{1, 255}}), far.add(h, {{1, 255}}), 0);
    h.triangle(b, far.add(h, {{1, 255}}), far.add(h, {{1, 255}}), 1);
    ASSERT_TRUE(h.run(lips, {{"LIPPEN", ""}}));
    EXPECT_EQ(h.model.binding[a], (c.accepted ? c.lip : InfluenceList{{1, 255}}));
    // The second point shares the place but has no template, so it keeps its binding even when the
    // first one changes.
    EXPECT_EQ(h.model.binding[b], (InfluenceList{{1, 255}}));
    if (c.accepted) {
      EXPECT_EQ(h.model.report,
                (Report{"  Lippen gesetzt an 1 Punkten, 0 Orte behalten die geerbte Bindung (Palette der Nachbarn)"}));
      EXPECT_TRUE(h.diagnostics.empty());
    } else {
      EXPECT_EQ(h.model.report,
                (Report{"  Lippen gesetzt an 0 Punkten, 1 Orte behalten die geerbte Bindung (Palette der Nachbarn)"}));
      EXPECT_EQ(h.diagnostics,
                (Report{"    Lippen verweigert bei 1.0,2.0,3.0: Abschnitte [0, 1], Bindung Some([(1, 49), (2, 51)])"}));
    }
  }
}

// Only bone 2 is in a palette. Without a bone of the jaw's name the step falls back to number 6,
// and in both runs the jaw entry stays although no palette holds it.
TEST(LipsTest, BonesThatNoPaletteCarriesAreTrimmedAndALonePointFallsToTheJaw) {
  for (const bool jaw_named : {true, false}) {
    SectionModel h;
    if (jaw_named) h.name_bones({"B Root", "BF Jaw", "B Spine"});
    h.section("Body", {2});
    const auto only = h.point(at(0, 0, 0), {{9, 255}});
    const auto mixed = h.point(at(1, 0, 0), {{2, 155}, {9, 100}});
    const auto kept = h.point(at(2, 0, 0), {{2, 255}});
    const auto two = h.point(at(3, 0, 0), {{9, 155}, {8, 100}});
    h.triangle(only, mixed, kept);
    ASSERT_TRUE(h.run(lips));
    const std::uint8_t jaw = jaw_named ? 1 : 6;
    EXPECT_EQ(h.model.binding[only], (InfluenceList{{jaw, 255}}));
    EXPECT_EQ(h.model.binding[mixed], (InfluenceList{{2, 155}}));
    EXPECT_EQ(h.model.binding[kept], (InfluenceList{{2, 255}}));
    // Both bones are dropped, and the jaw receives their sum, 155 + 100 = 255.
    EXPECT_EQ(h.model.binding[two], (InfluenceList{{jaw, 255}}));
    // The lone point's list kept its length; the two-bone point's shrank.
    EXPECT_EQ(h.model.report, (Report{"  2 Punkte um Knochen beschnitten, die keine Palette dieses Modells traegt"}));
  }
}

// Bone 1 is the only one in both palettes, so every list that is changed ends with bone 1 alone.
TEST(SeamsTest, CopiesOnASectionBoundaryAgreeOnTheBonesEverySectionCarries) {
  SectionModel h;
  Filler far;
  h.section("Left", {1, 2});
  h.section("Right", {1, 3});
  // A single point on the boundary, and a place of two points whose later point is heavier.
  const auto single = h.point(at(0, 0, 0), {{2, 100}, {1, 80}, {3, 75}});
  const auto first = h.point(at(5, 0, 0), {{1, 100}, {2, 155}});
  // Both lists of this place total 255, so the later point becomes the reference through the tie
  // rule, and its weight of 200 reaches the first point too.
  const auto second = h.point(at(5, 0, 0), {{1, 200}, {3, 55}});
  const auto eye = h.point(at(7, 0, 0), {{2, 255}});
  // The mark keeps this point on bone 2, although it lies in both sections and Right lacks that
  // bone.
  h.model.eyeball_marks[eye] = 1;
  for (const auto p : {single, eye}) {
    h.triangle(p, far.add(h, {{1, 255}}), far.add(h, {{1, 255}}), 0);
    h.triangle(p, far.add(h, {{1, 255}}), far.add(h, {{1, 255}}), 1);
  }
  h.triangle(first, far.add(h, {{1, 255}}), far.add(h, {{1, 255}}), 0);
  h.triangle(second, far.add(h, {{1, 255}}), far.add(h, {{1, 255}}), 1);
  ASSERT_TRUE(h.run(seams_naht));
  // The common entry keeps its weight of 80; it is not raised to 255.
  EXPECT_EQ(h.model.binding[single], (InfluenceList{{1, 80}}));
  EXPECT_EQ(h.model.binding[first], (InfluenceList{{1, 200}}));
  EXPECT_EQ(h.model.binding[second], (InfluenceList{{1, 200}}));
  EXPECT_EQ(h.model.binding[eye], (InfluenceList{{2, 255}}));
  EXPECT_EQ(h.model.report, (Report{"  3 Nahtpunkte auf eine gemeinsame Bindung gebracht, 0 Orte ohne gemeinsame Palette"}));
}

// Each of the two bones is in one palette only, so nothing is left to agree on and the binding has
// to survive unchanged.
TEST(SeamsTest, APointWithoutACommonBoneIsCountedAndShown) {
  SectionModel h;
  Filler far;
  h.section("Left", {2});
  h.section("Right", {3, 4});
  const auto p = h.point(at(0, 0, 0), {{2, 200}, {3, 55}});
  h.triangle(p, far.add(h, {{2, 255}}), far.add(h, {{2, 255}}), 0);
  h.triangle(p, far.add(h, {{3, 255}}), far.add(h, {{3, 255}}), 1);
  ASSERT_TRUE(h.run(seams_naht, {{"NAHT", "1"}}));
  EXPECT_EQ(h.model.binding[p], (InfluenceList{{2, 200}, {3, 55}}));
  EXPECT_EQ(h.model.report, (Report{"  0 Nahtpunkte auf eine gemeinsame Bindung gebracht, 1 Orte ohne gemeinsame Palette"}));
  EXPECT_EQ(h.diagnostics,
            (Report{"    Naht ohne gemeinsame Palette bei 0.0,0.0,0.0: Bindung [(2, 200), (3, 55)] -- Left[2] | Right[3, 4]"}));
}

// Two points of one place that the donor binds to different bones (1 and 2), in two sections
// that share the neighbour place n: a seam between two rigid pieces.
struct RigidSeam {
  // Sharing n makes the place a seed of the seam set. The third corners differ, so n is the only
  // link between the two sides. Palettes are equal, so the spread comes from the bindings alone.
  SectionModel h;
  std::uint16_t a = 0;
  std::uint16_t b = 0;

  RigidSeam(std::vector<std::uint8_t> palette, InfluenceList on_a, InfluenceList on_b, std::uint8_t neighbour_bone) {
    h.section("Left", palette);
    h.section("Right", palette);
    a = h.point(at(0, 0, 0), std::move(on_a), 1);
    b = h.point(at(0, 0, 0), std::move(on_b), 2);
    const auto n = h.point(at(1, 0, 0), {{neighbour_bone, 255}});
    h.triangle(a, n, h.point(at(0, 1, 0), {{neighbour_bone, 255}}), 0);
    h.triangle(b, n, h.point(at(0, -1, 0), {{neighbour_bone, 255}}), 1);
    h.model.covered_face = true;
  }
};

// In the second case bone 2 has a share of 33/255, about 0.129, just over the limit. The scaled
// sums are 7632 and 528, which round down to 238 and 16; the missing 1 goes to the heavier bone
// and gives 239. The third case has the same weights, but an uncovered face keeps the rule from
// running.
TEST(SeamsTest, RigidSeamCopiesFurtherApartThanAnEighthTakeTheirMean) {
  struct Case {
    InfluenceList on_b;
    bool covered;
    InfluenceList expected_a;
    InfluenceList expected_b;
    std::string shown;
  };
  const Case cases[] = {
      // 32 of 256 apart: exactly 0.125, kept.
      {{{1, 224}, {2, 32}}, true, {{1, 255}}, {{1, 224}, {2, 32}}, "0.125"},
      {{{1, 222}, {2, 33}}, true, {{1, 239}, {2, 16}}, {{1, 239}, {2, 16}}, "0.129"},
      {{{1, 222}, {2, 33}}, false, {{1, 255}}, {{1, 222}, {2, 33}}, ""},
  };
  for (const Case& c : cases) {
    RigidSeam s({1, 2}, {{1, 255}}, c.on_b, 1);
    s.h.model.covered_face = c.covered;
    ASSERT_TRUE(s.h.run(seams_naht, {{"NAHT3B", ""}}));
    EXPECT_EQ(s.h.model.binding[s.a], c.expected_a);
    EXPECT_EQ(s.h.model.binding[s.b], c.expected_b);
    // Without a covered face the rule is not entered, so not even its diagnostic line appears.
    if (c.shown.empty()) {
      EXPECT_TRUE(s.h.diagnostics.empty());
      continue;
    }
    EXPECT_EQ(s.h.diagnostics, (Report{"3b' 0.00 0.00 0.00: Seiten [1, 2], auseinander " + c.shown}));
    // Differing expectations mean that the place was left alone, so no report line may follow;
    // after a mean, both points count as changed.
    EXPECT_EQ(s.h.model.report, c.expected_a != c.expected_b
                                    ? Report{}
                                    : Report{"  3b': 2 Punkte an Naehten, die der Spender zwischen zwei starren Stuecken "
                                             "fuehrt, auf das Mittel ihrer Kopien gebracht"});
  }
}

// Six bones go in and four come out. The copies have no bone in common, so the spread is far
// beyond the limit.
TEST(SeamsTest, TheMeanKeepsFourCarriedBonesSummingTo255) {
  // Bone 15 is not carried; its parent 10 is.
  RigidSeam s({10, 11, 12, 13, 14}, {{10, 60}, {11, 50}, {12, 50}, {13, 40}, {15, 55}}, {{14, 255}}, 10);
  std::vector<std::string> names;
  // The bone table must reach index 15, or the climb from bone 15 would stop before its parent is
  // read.
  for (int i = 0; i < 16; ++i) names.push_back("B " + std::to_string(i));
  s.h.name_bones(names);
  s.h.model.bones[15].parent = 10;
  ASSERT_TRUE(s.h.run(seams_naht));
  // Bone 10 collects 60 + 55 = 115, so the scaled sums are 4080, 1840, 800, 800 and 640. Bone 13
  // with 640 is cut; the other four total 7520 and round down to 138, 62, 27 and 27. That makes
  // 254, and the heaviest takes the missing 1.
  const InfluenceList mean{{14, 139}, {10, 62}, {11, 27}, {12, 27}};
  EXPECT_EQ(s.h.model.binding[s.a], mean);
  EXPECT_EQ(s.h.model.binding[s.b], mean);
}

TEST(DominantDonorBoneTest, TheHeaviestSlotWinsAndTiesGoToTheSmallerBone) {
  struct Case {
    std::array<std::uint8_t, 4> bones;
    std::array<std::uint8_t, 4> weights;
    std::uint8_t expected;
  };
  // The cases are a tie between bones 5 and 3, a slot without weight before the real one, no
  // weight at all, and a tie where bone 0 is the smallest number but has no weight.
  const Case cases[] = {
      {{5, 3, 7, 9}, {100, 100, 0, 50}, 3},
      {{1, 8, 0, 0}, {0, 10, 0, 0}, 8},
      {{4, 0, 2, 0}, {0, 0, 0, 0}, 0},
      {{0, 7, 2, 0}, {0, 200, 200, 0}, 2},
  };
  for (const Case& c : cases) {
    SkinVertex v;
    v.bones = c.bones;
    v.weights = c.weights;
    EXPECT_EQ(dominant_donor_bone(v), c.expected);
  }
}

// Calls the search directly, without running a step, so bindings and palettes play no part and the
// points get empty lists.
TEST(RigidSeamPlacesTest, TheSetGrowsRingByRingFromItsSeeds) {
  SectionModel h;
  Filler far;
  // Both points stand at the same position but have different dominant donor bones, 1 and 2, as a
  // seam place needs.
  auto pair_at = [&](float x) {
    return std::array<std::uint16_t, 2>{h.point(at(x, 0, 0), {}, 1), h.point(at(x, 0, 0), {}, 2)};
  };
  auto lone = [&] { return far.add(h, {}); };
  // Seeds: both points of p0 (and of s) touch the lone place n (and m).
  const auto p0 = pair_at(0);
  const auto s = pair_at(10);
  const auto n = lone();
  const auto m = lone();
  h.triangle(p0[0], n, lone());
  h.triangle(p0[1], n, lone());
  h.triangle(s[0], m, lone());
  h.triangle(s[1], m, lone());
  // p1 touches p0 with one point and s with the other; p2 touches p1 and p0; p3 touches p2 with
  // one point only.
  const auto p1 = pair_at(20);
  const auto p2 = pair_at(30);
  const auto p3 = pair_at(40);
  h.triangle(p1[0], p0[0], lone());
  h.triangle(p1[1], s[0], lone());
  h.triangle(p2[0], p1[0], lone());
  h.triangle(p2[1], p0[1], lone());
  h.triangle(p3[0], p2[0], lone());
  h.triangle(p3[1], lone(), lone());

  const Places places = number_places(h.model.points);
  const std::vector<bool> seam = rigid_seam_places(h.model, places);
  std::vector<std::uint32_t> in_set;
  for (std::uint32_t place = 0; place < seam.size(); ++place) {
    if (seam[place]) in_set.push_back(place);
  }
  const auto& of = places.of_point;
  // The lone places are absent too: with a single point each they can neither seed nor join.
  EXPECT_EQ(in_set, (std::vector<std::uint32_t>{of[p0[0]], of[s[0]], of[p1[0]], of[p2[0]]}));
}

}  // namespace
}  // namespace bs
