/*
 * Checks the arm and hand steps on a synthetic donor, and the geometry helpers on small point
 * lists whose results can be worked out by hand. For the steps, a fixture runs step 1, a test
 * bends the model's points and keeps a copy, and steps 4 to 8 then work on that same model. The
 * copy has to be taken after the bend, so that a difference from it comes from the steps alone.
 * Results are read from the moved points, the `hands_adjusted` flag and the German report lines,
 * which are matched by their wording, so rewording a line in a step breaks these tests.
 */
#include "dasam/arms_hands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "dasam/fit_steps.h"
#include "dasam/fit_testing.h"
#include "dasam/hautblock.h"

namespace bs {
namespace {

using fit_testing::SamFit;

// Sam with the synthetic donor after step 1; the donor's left arm (at positive x) can be bent
// into a variant before steps 4 to 8 run.
struct ArmFit {
  SamFit fit;
  FitModel model;

  // Uses EXPECT rather than ASSERT because a fatal gtest assertion returns from its function and
  // cannot stand in a constructor; a failed step 1 is reported and the test goes on.
  ArmFit() {
    fit.donor = read_hautblock(testkit::hautblock_bytes(testkit::synthetic_donor(0.5))).value();
    model = start_fit_model(fit.donor);
    EXPECT_TRUE(run({1}));
  }

  // Builds a new context per call, so what carries over from one call to the next is the model,
  // with its points, bones and report.
  FitStepResult run(std::initializer_list<int> steps) {
    const FitInputs inputs = fit.inputs();
    FitContext context{inputs, model, {}};
    return run_fit_steps(context, chosen_fit_steps(steps));
  }

  // Visits the points of the whole model, not just one arm, so a change has to pick its own region
  // by x.
  void bend(const std::function<void(SkinVertex&)>& change) {
    for (SkinVertex& p : model.points) change(p);
  }

  void rename_bone(const std::string& from, const std::string& to) {
    for (MeshBone& bone : model.bones) {
      if (bone.name == from) bone.name = to;
    }
  }
};

// The left arm's bone landmarks of the synthetic Sam.
constexpr float kShoulder = 16.0f;
constexpr float kElbow = 44.0f;
constexpr float kWrist = 70.0f;

// Turns the points beyond `from` about the line y = 0, z = 145 parallel to x; a positive angle
// takes +y towards +z. With 35 degrees a point at y = 10, z = 145 lands at about y = 8.19, z =
// 150.74. Both old coordinates are read first, since the new z still needs the old y.
void turn_about_arm(SkinVertex& p, float from, float degrees) {
  if (p.x <= from) return;
  const float a = degrees * std::numbers::pi_v<float> / 180.0f;
  const float y = p.y;
  const float z = p.z - 145.0f;
  p.y = std::cos(a) * y - std::sin(a) * z;
  p.z = 145.0f + std::sin(a) * y + std::cos(a) * z;
}

// The strict comparison leaves a point exactly at the shoulder in place, in line with the `<=` of
// the cut check.
void arm_off(SkinVertex& p) {
  if (p.x > kShoulder) p.y += 4.0f;
}
void row_turned(SkinVertex& p) { turn_about_arm(p, kWrist, 35.0f); }
// Stretches from the wrist outwards: x = 80 becomes 81, while the wrist itself stays.
void hand_long(SkinVertex& p) {
  if (p.x > kWrist) p.x = kWrist + 1.1f * (p.x - kWrist);
}
void fingers_bent(SkinVertex& p) {
  if (p.x <= 79.0f) return;
  const float a = 25.0f * std::numbers::pi_v<float> / 180.0f;
  const float dx = p.x - 79.0f;
  p.x = 79.0f + std::cos(a) * dx;
  p.z -= std::sin(a) * dx;
}
void fingers_raised(SkinVertex& p) {
  if (p.x > 79.0f) p.z += 1.2f;
}

bool starts_with(const std::string& line, std::string_view prefix) { return line.starts_with(prefix); }

TEST(ArmsHandsTest, EachVariantGivesItsLineAndMovesOnlyPastItsCut) {
  struct Case {
    const char* name;
    std::vector<void (*)(SkinVertex&)> changes;
    float cut;  // points of the left arm up to here stay
    std::vector<std::string_view> left_lines;
  };
  // The hand variants all start with `row_turned`: steps 6 to 8 run only on a side that step 4 or
  // 5 adjusted, so a long hand or bent fingers alone would not bring out their lines. Their cut is
  // the elbow although the bend starts at the wrist, which leaves the twist free to move forearm
  // points as well.
  const Case cases[] = {
      {"arm 4 off its bone line", {arm_off}, kShoulder, {"  Arm L auf seine Knochenlinie gelegt: Hand lag ", "  Hand L liegt wie"}},
      {"finger row turned 35 degrees", {row_turned}, kElbow,
       {"  Arm L liegt auf", "  Hand L um die Armachse gedreht: Fingerreihe lag bei "}},
      {"hand 10 % long", {row_turned, hand_long}, kElbow,
       {"  Arm L liegt auf", "  Hand L um die Armachse gedreht", "  Hand L auf die Laenge des Skeletts gebracht: "}},
      {"bent finger tubes", {row_turned, fingers_bent}, kElbow,
       {"  Arm L liegt auf", "  Hand L um die Armachse gedreht", "  Hand L: Finger laengs ihrer Knochen gedreht ab x "}},
      {"finger row raised", {row_turned, fingers_raised}, kElbow,
       {"  Arm L liegt auf", "  Hand L um die Armachse gedreht", "  Hand L: Fingerreihe lag ("}},
  };
  for (const Case& c : cases) {
    ArmFit arm;
    for (const auto change : c.changes) arm.bend(change);
    const std::vector<SkinVertex> before = arm.model.points;
    ASSERT_TRUE(arm.run({4, 5, 6, 7, 8})) << c.name;

    std::vector<std::string> left;
    std::vector<std::string> right;
    // A line that names neither side counts as left, where extra lines are allowed; the right side
    // must have exactly two.
    for (const std::string& line : arm.model.report) (line.find(" R ") != std::string::npos || line.find(" R:") != std::string::npos ? right : left).push_back(line);
    ASSERT_GE(left.size(), c.left_lines.size()) << c.name;
    for (const std::string_view prefix : c.left_lines) {
      EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&](const std::string& l) { return starts_with(l, prefix); }))
          << c.name << ": no line " << prefix;
    }
    // The right side matches its target and only says so.
    ASSERT_EQ(right.size(), 2u) << c.name;
    EXPECT_TRUE(starts_with(right[0], "  Arm R liegt auf seiner Knochenlinie (Hand ")) << right[0];
    EXPECT_TRUE(starts_with(right[1], "  Hand R liegt wie CTs um die Armachse (Fingerreihe ")) << right[1];
    EXPECT_TRUE(arm.model.hands_adjusted) << c.name;

    std::size_t moved = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      // Takes in the torso and the right arm at negative x too, so this also shows that the right
      // side stays put.
      if (before[i].x <= c.cut) {
        EXPECT_EQ(arm.model.points[i], before[i]) << c.name << " point " << i;
      }
      moved += arm.model.points[i] != before[i];
    }
    EXPECT_GT(moved, 0u) << c.name;
  }
}

TEST(ArmsHandsTest, ADonorLikeItsTargetOnlySaysSoAndNoLaterHandStepRuns) {
  ArmFit arm;
  const std::vector<SkinVertex> before = arm.model.points;
  ASSERT_TRUE(arm.run({4, 5, 6, 7, 8, 31}));
  ASSERT_EQ(arm.model.report.size(), 4u);
  // The order shows that the left side goes through steps 4 and 5 before the right side begins
  // step 4.
  const char* prefixes[] = {"  Arm L liegt auf seiner Knochenlinie (Hand 0.", "  Hand L liegt wie CTs um die Armachse (Fingerreihe +",
                            "  Arm R liegt auf seiner Knochenlinie (Hand 0.", "  Hand R liegt wie CTs um die Armachse (Fingerreihe +"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(starts_with(arm.model.report[i], prefixes[i])) << arm.model.report[i];
  EXPECT_TRUE(arm.model.report[1].ends_with(" Grad)"));
  // Compared without a tolerance: a side that already fits must not be rewritten even with
  // rounding differences.
  EXPECT_EQ(arm.model.points, before);
  EXPECT_FALSE(arm.model.hands_adjusted);
}

TEST(ArmsHandsTest, ASideWithoutItsForearmPushesNothingWhileTheOtherSideRuns) {
  ArmFit arm;
  // Bone names are compared byte for byte, so the renamed forearm is not found. Both arms are bent
  // by 4, so the left one would have been laid had its bones been complete.
  arm.rename_bone("B L Forearm", "B L Unterarm");
  arm.bend(arm_off);
  arm.bend([](SkinVertex& p) {
    if (p.x < -kShoulder) p.y += 4.0f;
  });
  const std::vector<SkinVertex> before = arm.model.points;
  ASSERT_TRUE(arm.run({4, 5, 6, 7, 8}));
  // An empty report would let the loop below pass without checking anything, and `report[0]` needs
  // an entry.
  ASSERT_FALSE(arm.model.report.empty());
  for (const std::string& line : arm.model.report) EXPECT_EQ(line.find(" L"), std::string::npos) << line;
  EXPECT_TRUE(starts_with(arm.model.report[0], "  Arm R auf seine Knochenlinie gelegt: Hand lag 4.0"));
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i].x > 0.0f) {
      EXPECT_EQ(arm.model.points[i], before[i]) << i;
    }
  }
}

TEST(ArmsHandsTest, LinePointFollowsTheBoneLineAndStopsAtItsEnd) {
  // Two points share x = 20 but differ in y and z, which shows where the next stretch starts: at
  // 25, starting from the first of them would give (3, 6) instead of (6.5, 8.5).
  const BoneLine line{Vec3{10, 0, 0}, Vec3{20, 2, 4}, Vec3{20, 9, 9}, Vec3{30, 4, 8}, Vec3{40, 6, 0}, Vec3{50, 8, 2}};
  struct Case {
    float c;
    PairYZ expected;
  };
  const Case cases[] = {
      {5.0f, {0, 0}},    // before the start: the first pair, clamped
      {15.0f, {1, 2}},   // halfway along the first pair
      {25.0f, {6.5f, 8.5f}},  // the pair 20 -> 20 never qualifies; 20 -> 30 does
      {-35.0f, {0, 0}},  // negative distances clamp to the first point
      {60.0f, {8, 2}},   // past the end: the last point
  };
  for (const Case& c : cases) EXPECT_EQ(line_point(line, c.c), c.expected) << c.c;
}

TEST(ArmsHandsTest, BandsNeedSixPointsAndGapsAreFilledBetweenTheirNeighbours) {
  // The line runs at y = z = 0, so the profile values are the band centres themselves.
  const BoneLine line{Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{20, 0, 0}, Vec3{30, 0, 0}, Vec3{40, 0, 0}, Vec3{50, 0, 0}};
  std::vector<Vec3> points;
  // Alternates y by 1 to both sides, so the middle of the range is the given y.
  auto band = [&](float x, float y, float z, int count) {
    for (int k = 0; k < count; ++k) points.push_back({x + 0.1f * static_cast<float>(k), y + (k % 2 ? 1.0f : -1.0f), z});
  };
  band(1, 2, 1, 6);   // band 0: centre (2, 1)
  band(7, 9, 9, 5);   // band 1: five points, no value
  band(19, 8, 4, 6);  // band 3: centre (8, 4)
  // At -1 / 6 a cast towards zero would put this point in band 0 and pull its y centre from 2 to
  // 25.5.
  points.push_back({-1, 50, 50});   // before the arm start
  points.push_back({2, 50, -30});   // below z_f
  const auto profile = arm_band_profile(points, line, 1.0f, 0.0f, 5, -20.0f);
  ASSERT_EQ(profile.size(), 5u);
  EXPECT_EQ(profile[0], (PairYZ{2, 1}));
  EXPECT_FALSE(profile[1]);
  EXPECT_FALSE(profile[2]);
  EXPECT_EQ(profile[3], (PairYZ{8, 4}));
  EXPECT_FALSE(profile[4]);
  // Bands 1 and 2 lie at one and two thirds of the way from (2, 1) to (8, 4); band 4 has no valued
  // neighbour after it and takes over band 3.
  const auto filled = fill_band_gaps(profile);
  ASSERT_TRUE(filled);
  EXPECT_EQ(*filled, (std::vector<PairYZ>{{2, 1}, {4, 2}, {6, 3}, {8, 4}, {8, 4}}));
  EXPECT_FALSE(fill_band_gaps(std::vector<std::optional<PairYZ>>(3)));
}

TEST(ArmsHandsTest, PrincipalAxisNeedsTwelvePointsAndTellsTheRowsDirection) {
  std::vector<Vec3> row;
  // The first point has z = 0, exactly the limit, and must count for the row to reach twelve.
  for (int k = 0; k < 12; ++k) row.push_back({5, static_cast<float>(k), static_cast<float>(k)});
  row.push_back({5, 100, -1});  // below z_f
  row.push_back({1, 100, 0});  // before the start
  const auto axis = principal_axis_2d(row, 1.0f, 2.0f, 0.0f);
  ASSERT_TRUE(axis);
  EXPECT_NEAR(axis->theta, std::numbers::pi_v<float> / 4, 1e-6f);
  EXPECT_NEAR(axis->m3, 0.0f, 1e-3f);
  // Drops the two ignored points, so that `back()` is the row's last real point. An axis angle
  // alone leaves open which end is which; the sign of the third moment tells the end with the long
  // tail.
  row.pop_back();
  row.pop_back();
  row.back() = {5, 30, 30};  // one point far along the row: a positive third moment
  EXPECT_GT(principal_axis_2d(row, 1.0f, 2.0f, 0.0f)->m3, 0.0f);
  // Leaves eleven points, one short of the minimum.
  row.pop_back();
  EXPECT_FALSE(principal_axis_2d(row, 1.0f, 2.0f, 0.0f));
}

}  // namespace
}  // namespace bs
