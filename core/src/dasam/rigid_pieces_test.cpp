/*
 * Checks the three steps on small hand-built models in which each point gets the donor's bone and
 * weight bytes and, separately, its inherited binding. Wherever smooth_rigid_pieces is tested,
 * seams_saum runs first on the same model, because the smoothing reads the places, flags and pairs
 * it leaves there; holster_shell runs by itself. Many cases sit just on either side of a
 * threshold, so a changed limit or comparison shows up. Several tests also compare the report,
 * which stays empty when a step has nothing to tell.
 */
#include "dasam/rigid_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dasam/section_testing.h"

namespace bs {
namespace {

using fit_testing::at;
using fit_testing::SectionModel;
using fit_testing::with_bytes;
using Report = std::vector<std::string>;
using Bytes4 = std::array<std::uint8_t, 4>;

// A donor point with its own bone and weight bytes and its inherited binding.
std::uint16_t donor_point(SectionModel& h, SkinVertex position, Bytes4 bones, Bytes4 weights, InfluenceList binding) {
  const std::uint16_t i = h.point(position, std::move(binding));
  // SectionModel::point overwrites the bones and weights of the position with one full slot, so
  // the donor's bytes can only be set once the point is stored.
  h.model.points[i] = with_bytes(h.model.points[i], bones, weights);
  return i;
}

// A point bound by the donor to one bone alone: rigid wherever it stands by itself.
std::uint16_t rigid_point(SectionModel& h, SkinVertex position, InfluenceList binding = {{0, 255}}) {
  return donor_point(h, position, {1, 0, 0, 0}, {255, 0, 0, 0}, std::move(binding));
}

// A point bound by the donor to two bones about evenly: never rigid.
std::uint16_t cloth_point(SectionModel& h, SkinVertex position, InfluenceList binding = {{0, 255}}) {
  // 128 of 255 is a share of 0.502, far below the 0.95 a rigid place needs, so one such point also
  // keeps its whole place from being rigid.
  return donor_point(h, position, {1, 2, 0, 0}, {128, 127, 0, 0}, std::move(binding));
}

// Drops the distances so that expected pairs can be written as plain numbers. The order is kept,
// so comparing the result also checks the sorting.
std::vector<std::pair<std::uint32_t, std::uint32_t>> pair_places(const FitModel& model) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (const PlacePair& pair : model.seam_places.pairs) pairs.emplace_back(pair.a, pair.b);
  return pairs;
}

// The limit lies between two neighbouring byte values: 243 / 255 = 0.953 is rigid, 242 / 255 =
// 0.949 is not. With several points at a place, all must reach it on the same bone, and a point
// with four zero weights spoils the place whether it comes first or last.
TEST(SeamsSaumTest, APlaceIsRigidOnlyWhenEveryPointGivesOneDonorBoneAtLeast095) {
  struct Point {
    Bytes4 bones;
    Bytes4 weights;
  };
  struct Case {
    const char* what;
    std::vector<Point> points;  // all at one place
    bool rigid;
    std::uint8_t bone;
  };
  const Case cases[] = {
      {"243 of 255", {{{3, 4, 0, 0}, {243, 12, 0, 0}}}, true, 3},
      {"242 of 255", {{{3, 4, 0, 0}, {242, 13, 0, 0}}}, false, 3},
      {"the dominant slot need not be the first", {{{4, 3, 0, 0}, {12, 243, 0, 0}}}, true, 3},
      {"two dominant bones", {{{3, 0, 0, 0}, {255, 0, 0, 0}}, {{4, 0, 0, 0}, {255, 0, 0, 0}}}, false, 3},
      {"a later point without donor weight", {{{3, 0, 0, 0}, {255, 0, 0, 0}}, {{3, 0, 0, 0}, {0, 0, 0, 0}}}, false, 3},
      {"a first point without donor weight", {{{3, 0, 0, 0}, {0, 0, 0, 0}}, {{3, 0, 0, 0}, {255, 0, 0, 0}}}, false, 3},
      {"two points agreeing", {{{3, 0, 0, 0}, {255, 0, 0, 0}}, {{5, 3, 0, 0}, {5, 250, 0, 0}}}, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SectionModel h;
    // The shared position puts all points of a case into one place, which is why a single entry is
    // expected in the flags below.
    for (const Point& p : c.points) donor_point(h, at(1, 2, 3), p.bones, p.weights, {{0, 255}});
    ASSERT_TRUE(h.run(seams_saum));
    const SeamPlaces& seam = h.model.seam_places;
    ASSERT_EQ(seam.rigid.size(), 1u);
    EXPECT_EQ(seam.rigid[0] != 0, c.rigid);
    // The bone is compared only for rigid places; the number listed in the other cases has no
    // meaning.
    if (c.rigid) {
      EXPECT_EQ(seam.rigid_donor_bone[0], c.bone);
    }
    EXPECT_TRUE(h.model.report.empty());
  }
}

// With SAUM=0 the zone is place 0 alone, yet its edges to 1 and 2 still count because one end in
// the zone is enough. With SAUM=1 the zone is 0, 1 and 2, and only the edge 3-4 is left out, both
// its ends being outside. A fixed place stays in the zone but loses its pairs: with goggles on 2,
// just 0-1 and 1-3 remain.
TEST(SeamsSaumTest, TheZoneGrowsSaumRingsAndPairsNeedAZoneEndAndNoFixedEnd) {
  // Places 0..4 along a strip of triangles, 2 apart (too far for near pairs); place 0 rigid.
  struct Case {
    const char* saum;
    bool goggles_on_2;
    std::vector<std::uint8_t> zone;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  };
  const Case cases[] = {
      {"0", false, {1, 0, 0, 0, 0}, {{0, 1}, {0, 2}}},
      {"1", false, {1, 1, 1, 0, 0}, {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {2, 4}}},
      {"2", false, {1, 1, 1, 1, 1}, {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}}},
      {"1", true, {1, 1, 1, 0, 0}, {{0, 1}, {1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("SAUM=") + c.saum + (c.goggles_on_2 ? " with goggles" : ""));
    SectionModel h;
    h.name_bones({"B Spine", "B Goggles"});
    const auto p0 = rigid_point(h, at(0, 0, 0));
    const auto p1 = cloth_point(h, at(2, 2, 0));
    // Bone 1 is "B Goggles", and a share of 55 of 255 on it is enough to make place 2 fixed.
    const auto p2 = cloth_point(h, at(4, 0, 0), c.goggles_on_2 ? InfluenceList{{0, 200}, {1, 55}} : InfluenceList{{0, 255}});
    const auto p3 = cloth_point(h, at(6, 2, 0));
    const auto p4 = cloth_point(h, at(8, 0, 0));
    h.triangle(p0, p1, p2);
    h.triangle(p1, p2, p3);
    h.triangle(p2, p3, p4);
    ASSERT_TRUE(h.run(seams_saum, {{"SAUM", c.saum}}));
    EXPECT_EQ(h.model.seam_places.zone, c.zone);
    EXPECT_EQ(pair_places(h.model), c.pairs);
    EXPECT_EQ(h.model.seam_places.fixed[2] != 0, c.goggles_on_2);
    // The first pair is 0-1, from (0,0,0) to (2,2,0), so its length is the root of 4 + 4. Being
    // longer than 1.2, it can only come from a triangle edge.
    EXPECT_FLOAT_EQ(h.model.seam_places.pairs[0].distance, std::sqrt(8.0f));
  }
}

// These models have no triangles, so each pair found comes from distance alone. The upper limit of
// 1.2 is included, while places 0.0005 apart are too close to pair. Two cloth places 0.5 apart
// give nothing, since there is no rigid place to start from.
TEST(SeamsSaumTest, NearPairsReachExactly12AndNeverBelow0001) {
  struct Case {
    float apart;
    bool rigid_end;
    bool paired;
  };
  const Case cases[] = {
      {1.2f, true, true}, {1.21f, true, false}, {0.0005f, true, false}, {0.5f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apart);
    SectionModel h;
    if (c.rigid_end) {
      rigid_point(h, at(0, 0, 0));
    } else {
      cloth_point(h, at(0, 0, 0));
    }
    cloth_point(h, at(c.apart, 0, 0));
    cloth_point(h, at(-0.6f, 0.5f, 0));  // in the next cell down, 0.78 away: always a pair with a rigid 0
    ASSERT_TRUE(h.run(seams_saum));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
    if (c.rigid_end) expected.emplace_back(0, 2);
    // Pairs are sorted by (a, b), so 0-1 has to go in front of 0-2.
    if (c.paired) expected.insert(expected.begin(), {0, 1});
    EXPECT_EQ(pair_places(h.model), expected);
  }

  // Two rigid places near each other meet from both sides and still form one pair.
  SectionModel both;
  rigid_point(both, at(0, 0, 0));
  rigid_point(both, at(0.5f, 0, 0));
  ASSERT_TRUE(both.run(seams_saum));
  EXPECT_EQ(pair_places(both.model), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}}));
}

TEST(SeamsSaumTest, KeepsTheBindingBeforeIt) {
  SectionModel h;
  rigid_point(h, at(0, 0, 0), {{0, 200}, {1, 55}});
  // SectionModel::point already fills this copy. Without the clear, the test would pass even if
  // the step stored nothing.
  h.model.binding_before_26.clear();
  ASSERT_TRUE(h.run(seams_saum));
  EXPECT_EQ(h.model.binding_before_26, (std::vector<InfluenceList>{{{0, 200}, {1, 55}}}));
}

// The lift goes up to the median less 0.15, here 0.65, and not to the median itself. STUECK=0
// turns the smoothing passes off, so the changes seen come from the lift alone. The eyeball and
// the cloth point carry the same low binding as the lifted one and must keep it.
TEST(SmoothRigidPiecesTest, LiftsTheHeadShareOfRigidPointsBelowTheirBonesMedianEvenWithoutPasses) {
  SectionModel h;
  h.name_bones({"B Spine", "B Head", "BF Jaw"});
  // Three far points give donor bone 1 a median head share of 0.8 (0.6 on "B Head", 0.2 on the jaw).
  for (int k = 0; k < 3; ++k) rigid_point(h, at(10.0f * static_cast<float>(k + 1), 0, 0), {{1, 153}, {0, 51}, {2, 51}});
  const auto lifted = rigid_point(h, at(0, 0, 0), {{0, 204}, {1, 51}});
  const auto eyeball = rigid_point(h, at(0, 5, 0), {{0, 204}, {1, 51}});
  h.model.eyeball_marks[eyeball] = 1;
  const auto close_enough = rigid_point(h, at(0, 10, 0), {{1, 166}, {0, 89}});  // 0.651 >= 0.8 - 0.15
  const auto cloth = cloth_point(h, at(0, 15, 0), {{0, 204}, {1, 51}});
  ASSERT_TRUE(h.run(seams_saum));
  ASSERT_TRUE(h.run(smooth_rigid_pieces, {{"STUECK", "0"}}));
  // 0.2 of the head rises to 0.65: the head 255 x 0.65, the rest 255 x 0.35.
  EXPECT_EQ(h.model.binding[lifted], (InfluenceList{{1, 166}, {0, 89}}));
  EXPECT_EQ(h.model.binding[eyeball], (InfluenceList{{0, 204}, {1, 51}}));
  EXPECT_EQ(h.model.binding[close_enough], (InfluenceList{{1, 166}, {0, 89}}));
  EXPECT_EQ(h.model.binding[cloth], (InfluenceList{{0, 204}, {1, 51}}));
  // The lift by itself writes no report line.
  EXPECT_TRUE(h.model.report.empty());
}

// With 70 of 255 on the second bone, the allowed step is 0.2745 + 0.1 + 0.0001 = 0.3746. A total
// of 961 puts neighbouring weights on either side of it: 360 / 961 = 0.3746 is left alone, 361 /
// 961 = 0.3757 is smoothed. With no donor step the same 360 is far above the allowed 0.1001.
TEST(SmoothRigidPiecesTest, SmoothsAPairOnlyWhereItsStepExceedsTheDonorsStepBy01AndABit) {
  // A rigid place and a cloth place 1 apart (a near pair). The donor's own step between them
  // is 0 or (with 70 of 255 on a second bone) 0.2745; the inherited step is 1 or k of 961.
  struct Case {
    std::uint8_t donor_second;
    InfluenceList cloth;
    bool smoothed;
  };
  const Case cases[] = {
      {0, {{11, 255}}, true},
      {0, {{10, 601}, {11, 360}}, true},
      {70, {{10, 601}, {11, 360}}, false},  // exactly the donor's step + 0.1 + 0.0001
      {70, {{10, 600}, {11, 361}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.cloth));
    SectionModel h;
    const auto rigid = rigid_point(h, at(0, 0, 0), {{10, 961}});
    const auto cloth = donor_point(h, at(1, 0, 0), {1, 2, 0, 0},
                                   {static_cast<std::uint8_t>(255 - c.donor_second), c.donor_second, 0, 0}, c.cloth);
    // The one-bone case works with totals of 255 at both ends, so the rigid point's 961 is
    // replaced. This has to come before seams_saum, which turns the binding into the shares that
    // are smoothed.
    if (c.cloth.size() == 1) h.model.binding[rigid] = {{10, 255}};
    ASSERT_TRUE(h.run(seams_saum));
    ASSERT_TRUE(h.run(smooth_rigid_pieces));
    if (!c.smoothed) {
      EXPECT_EQ(h.model.binding[cloth], c.cloth);
      EXPECT_TRUE(h.model.report.empty());
      continue;
    }
    EXPECT_NE(h.model.binding[cloth], c.cloth);
    EXPECT_EQ(h.model.report,
              (Report{"  Stufen im starren Stueck geglaettet: 2 Punkte bei x 0.0..1.0, y 0.0..0.0, z 0.0..0.0"}));
    // 255 x 0.55 = 140.25 and 255 x 0.45 = 114.75 round to 140 and 115, so each end keeps its
    // total of 255. The other smoothed case is checked only for having changed.
    if (c.cloth.size() == 1) {
      // One pass pulls each end 0.45 towards the other; then the step of 0.1 is allowed.
      EXPECT_EQ(h.model.binding[rigid], (InfluenceList{{10, 140}, {11, 115}}));
      EXPECT_EQ(h.model.binding[cloth], (InfluenceList{{11, 140}, {10, 115}}));
    }
  }
}

// Outwards is towards negative x, so a positive HOLSTER gives negative offsets. They grow from 0
// at x -17.5 to the full 2 at -21, with half of it at -19.25, and stay at 2 further out. Height
// cuts off sharply: z 6 still gets the full offset, z 6.5 none.
TEST(HolsterShellTest, PushesPointsBelowTheHolsterLineOutwardsUpToHolster) {
  struct Case {
    SkinVertex position;
    float offset;
  };
  const Case cases[] = {
      {at(-21, 0, 0), -2.0f}, {at(-19.25f, 1, 2), -1.0f}, {at(-21, 0, 6.5f), 0.0f},
      {at(-17.5f, 0, 0), 0.0f}, {at(-10, 0, 0), 0.0f},   {at(-30, 0, 6), -2.0f},
  };
  SectionModel h;
  for (const Case& c : cases) cloth_point(h, c.position);
  ASSERT_TRUE(h.run(holster_shell, {{"HOLSTER", "2"}}));
  ASSERT_EQ(h.model.holster_offsets.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_FLOAT_EQ(h.model.holster_offsets[i], cases[i].offset) << i;
  // Count and box cover only the three points that were moved, so the unmoved one at z 6.5 does
  // not widen the z range.
  EXPECT_EQ(h.model.report,
            (Report{"  Holsterschale nach aussen: 3 Punkte, hoechstens 2.00 bei x -30.0..-19.2, y 0.0..1.0, z 0.0..6.0"}));

  SectionModel none;
  cloth_point(none, at(-10, 0, 0));
  ASSERT_TRUE(none.run(holster_shell));
  // The offsets hold one entry per point even when nothing moves.
  EXPECT_EQ(none.model.holster_offsets, std::vector<float>{0.0f});
  EXPECT_TRUE(none.model.report.empty());
}

}  // namespace
}  // namespace bs
