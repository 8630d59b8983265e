/*
 * Runs step 31 through the real step table on a synthetic body and donor, and compares bindings,
 * saved copies, report and diagnostics with their state before. HandFit brings the model to the
 * point where the step can start; each test then calls run({31}) and recomputes the expected
 * limits from the hand model itself. The cases cover a normal rebinding, the separation of one
 * finger from the others, a hand lacking a finger bone, and arms that needed no adjustment.
 */
#include "dasam/hand_field.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "dasam/arms_hands.h"
#include "dasam/fit_steps.h"
#include "dasam/fit_testing.h"
#include "dasam/hautblock.h"

namespace bs {
namespace {

using fit_testing::env_of;
using fit_testing::SamFit;

// Sam with the synthetic donor through steps 1 and 9, the donor's arms moved (or not) before
// steps 4 to 8, with copies of the binding as steps 24 and 26 would leave them.
struct HandFit {
  SamFit fit;
  FitModel model;
  std::vector<std::string> diagnostics;
  std::map<std::string, std::string> env;

  // The order matters: step 1 supplies the bones that are renamed, the arms must be moved before
  // step 4 measures them, and the binding has to exist before it is copied.
  explicit HandFit(bool arms_off, const char* missing_bone = nullptr) {
    fit.donor = read_hautblock(testkit::hautblock_bytes(testkit::synthetic_donor(0.5))).value();
    model = start_fit_model(fit.donor);
    EXPECT_TRUE(run({1}));
    if (missing_bone) {
      for (MeshBone& bone : model.bones) {
        // Renaming hides the bone from a lookup by name while the indices of all other bones stay
        // valid.
        if (bone.name == missing_bone) bone.name += " (fehlt)";
      }
    }
    if (arms_off) {
      for (SkinVertex& p : model.points) {
        // Shifts just the outer parts of the arms, which makes the side steps adjust them.
        if (std::abs(p.x) > 16.0f) p.y += 4.0f;
      }
    }
    EXPECT_TRUE(run({4, 5, 6, 7, 8, 9}));
    model.binding_after_24 = model.binding;
    model.binding_before_26 = model.binding;
  }

  // Inputs are built anew on each call, so a change to env between two runs takes effect.
  FitStepResult run(std::initializer_list<int> steps) {
    FitInputs inputs = fit.inputs();
    inputs.env = env_of(env);
    inputs.diagnostics = [this](std::string_view line) { diagnostics.emplace_back(line); };
    FitContext context{inputs, model, {}};
    return run_fit_steps(context, chosen_fit_steps(steps));
  }
};

TEST(HandFieldTest, RebindingKeepsEachTotalAndLeavesPointsBeforeTheFieldAlone) {
  HandFit hand(true);
  ASSERT_TRUE(hand.model.hands_adjusted);
  const std::vector<InfluenceList> before = hand.model.binding;
  const std::size_t lines_before = hand.model.report.size();
  ASSERT_TRUE(hand.run({31}));

  const auto left = find_hand_model(hand.model.bones, hand.model.bone_positions, "L");
  ASSERT_TRUE(left);
  const float palm = std::max(std::abs(left->knuckle_centre.x - left->hand.x), 1.0f);
  // Repeats the step's own formula for the start of the field. The left hand's value is applied to
  // both sides through the absolute x.
  const float w0 = std::abs(left->hand.x) - 0.4f * palm;
  std::size_t rebound = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const InfluenceList& now = hand.model.binding[i];
    if (std::abs(hand.model.points[i].x) <= w0) {
      EXPECT_EQ(now, before[i]) << i;
      continue;
    }
    if (now == before[i]) continue;
    ++rebound;
    // Bones and shares may change, but the whole-number total of a point may not.
    EXPECT_EQ(influence_total(now), influence_total(before[i])) << i;
    EXPECT_LE(now.size(), 4u);
    EXPECT_TRUE(hand.model.binding_after_24[i].empty()) << i;
    EXPECT_EQ(hand.model.binding_before_26[i], now) << i;
  }
  // Without this the checks in the loop could pass on a step that changed nothing.
  ASSERT_GT(rebound, 0u);
  const std::vector<std::string> lines(hand.model.report.begin() + static_cast<std::ptrdiff_t>(lines_before),
                                       hand.model.report.end());
  // One line per side and one closing line with the count over both.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("  Hand L: 3 Finger des Netzes ab x 77.6, jeder an einem Finger des Skeletts (58 Orte um (83.0/-2.4/145.0) -> Finger1; ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("  Hand R: 3 Finger des Netzes ab x 77.6, ")) << lines[1];
  EXPECT_EQ(lines[2], fmt::format("  Hand am Skelett gebunden: {} Punkte (stetiges Feld ueber Handteller und "
                                  "Fingerglieder, ueber das Handgelenk eingeblendet)",
                                  rebound));
}

TEST(HandFieldTest, FingerTwosTubeBeyondTheBlendCarriesNoOtherFinger) {
  HandFit hand(true);
  ASSERT_TRUE(hand.run({31}));
  const auto left = find_hand_model(hand.model.bones, hand.model.bone_positions, "L");
  ASSERT_TRUE(left);
  const float palm = std::max(std::abs(left->knuckle_centre.x - left->hand.x), 1.0f);
  std::vector<Vec3> positions;
  for (const SkinVertex& p : hand.model.points) positions.push_back(position_of(p));
  const auto clusters = assign_finger_clusters(positions, hand.model.triangles, left->segments, 1.0f, palm,
                                               std::abs(left->knuckle_centre.x));
  ASSERT_TRUE(clusters);
  std::vector<std::uint8_t> other_fingers;
  // Leaves out 0, the palm, and 5 and 6, the two segments of finger 2, all of which may carry
  // weight here.
  for (const std::size_t i : {1, 2, 3, 4, 7, 8}) other_fingers.push_back(left->segments[i].bone);
  // The end of the fade, where the factor for the other fingers has reached 0; before it they may
  // still hold a share.
  const float past = clusters->threshold + std::max(0.15f * palm, 0.5f);
  std::size_t checked = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const auto finger = clusters->finger_of_position.find(PositionKey::of(positions[i]));
    if (finger == clusters->finger_of_position.end() || finger->second != 2 || positions[i].x < past) continue;
    ++checked;
    for (const Influence& entry : hand.model.binding[i]) {
      EXPECT_EQ(std::count(other_fingers.begin(), other_fingers.end(), entry.bone), 0) << i;
    }
  }
  // Makes sure the tube had points to look at.
  EXPECT_GT(checked, 0u);
}

TEST(HandFieldTest, AHandWithoutAFingerBoneIsOnlyTheField) {
  // One missing finger bone is enough to lose the assignment of fingers for that hand, and the
  // step still succeeds.
  HandFit hand(true, "B L Finger31");
  ASSERT_TRUE(hand.run({31}));
  EXPECT_NE(std::find(hand.model.report.begin(), hand.model.report.end(),
                      "  Hand L: zerfaellt jenseits der Fingerwurzeln nicht in Finger -- nur das Feld"),
            hand.model.report.end());
}

TEST(HandFieldTest, WithoutAnAdjustedSideNothingIsReboundButTheEchoRuns) {
  HandFit hand(false);
  ASSERT_FALSE(hand.model.hands_adjusted);
  // A full copy, taken before the extra report line is added below.
  const FitModel before = hand.model;
  ASSERT_TRUE(hand.run({31}));
  EXPECT_EQ(hand.model.binding, before.binding);
  EXPECT_EQ(hand.model.report, before.report);
  EXPECT_TRUE(hand.diagnostics.empty());

  hand.env["HANDZEIG"] = "";
  // Holds "Armband" and "Handschuh" but neither search word with its blank, so it must be absent
  // from the echo.
  hand.model.report.push_back("  Zum Kopf: Armband, Handschuh");
  ASSERT_TRUE(hand.run({31}));
  EXPECT_EQ(hand.diagnostics, before.report);  // every line of steps 4 to 8 names an arm or a hand
}

}  // namespace
}  // namespace bs
