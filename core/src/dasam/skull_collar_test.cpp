/*
 * Checks the skull-bone vote, the collar rule and the freeing of the head shell on small
 * hand-built head models, then the vote once more on the synthetic Sam. A case adds points with a
 * position, an inherited binding and the donor's own bones and weights, runs one step and compares
 * bindings, flags and report lines. Step 21 reads the skull bone, its flag and the head-chain
 * binding that step 20 leaves behind, so the shell cases set what they need by hand. Many numbers
 * sit just beside a limit, and a small change to a weight or coordinate can move a case to the
 * other side.
 */
#include "dasam/skull_collar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dasam/fit_outfit.h"
#include "dasam/head_testing.h"

namespace bs {
namespace {

using fit_testing::at;
using fit_testing::HeadModel;

constexpr std::uint8_t kSkull = 7;  // donor bone numbers
constexpr std::uint8_t kOther = 8;
constexpr std::uint8_t kCollar = 9;

// ---- The skull bone

// Behind "B Head" (y below 0) and above the eyes (z above 166) the points vote with their own
// bytes; the points of `non_voters` are just outside the rule.
void add_voters(HeadModel& h, std::size_t skull, std::size_t other) {
  for (std::size_t k = 0; k < skull; ++k) {
    // One voter holds 243 of 255, just above 0.95.
    const std::uint8_t w = k == 0 ? 243 : 255;
    // The first voter's other 12 go to kOther, yet the expected counts stay whole, as in 14 of 20:
    // a point gives one vote to its leading bone and does not split it by weight.
    h.add({at(0, -1, 170), {}, {kSkull, kOther}, {w, static_cast<std::uint8_t>(255 - w)}});
  }
  for (std::size_t k = 0; k < other; ++k) h.add({at(0, -1, 170), {}, {kOther}, {255}});
}

// Each point breaks a single condition, so a rule that lets one through shows up as a higher count
// in the report lines. 242 of 255 is 0.949, one step below the 243 that still votes.
void add_non_voters(HeadModel& h) {
  h.add({at(0, 0, 170), {}, {kSkull}, {255}});                 // not behind the head joint
  h.add({at(0, -1, 166), {}, {kSkull}, {255}});                // not above the eyes
  h.add({at(0, -1, 170), {}, {kSkull, kOther}, {242, 13}});    // below 0.95
  h.add({at(0, -1, 170), {}, {kSkull}, {0}});                  // no own weight
}

TEST(SkullBoneTest, TwentyVotesTwoThirdsOfThemForOneBoneDecide) {
  struct Case {
    std::size_t skull;
    std::size_t other;
    std::optional<float> head_share;
    std::string line;
  };
  const std::string found = " starren Orten hinter dem Kopfgelenk und ueber den Augen), Kopfmass aus der Erbschaft ";
  // 19 of 19 is a full share but misses the minimum of 20. 14 of 20 is 0.70 and passes two thirds,
  // while 13 of 20 is 0.65 and fails. At 10 to 10 the line names bone 7, which has the lower
  // number and was added first.
  const Case cases[] = {
      {19, 0, 0.75f, "  Schaedelknochen des Spenders: nicht eindeutig (Nr7 traegt 19 von 19 starren Orten) -- 2i' greift nicht"},
      {14, 6, 0.75f, "  Schaedelknochen des Spenders: Nr7 (14 von 20" + found + "0.75"},
      {20, 0, std::nullopt, "  Schaedelknochen des Spenders: Nr7 (20 von 20" + found + "-1.00"},
      {13, 7, 0.75f, "  Schaedelknochen des Spenders: nicht eindeutig (Nr7 traegt 13 von 20 starren Orten) -- 2i' greift nicht"},
      {10, 10, 0.75f, "  Schaedelknochen des Spenders: nicht eindeutig (Nr7 traegt 10 von 20 starren Orten) -- 2i' greift nicht"},
  };
  for (const Case& c : cases) {
    HeadModel h;
    add_voters(h, c.skull, c.other);
    add_non_voters(h);
    // A bone without a head share is reported as -1.00; the vote is decided all the same.
    if (c.head_share) h.model.head_share_by_donor_bone[kSkull] = *c.head_share;
    h.model.skull_bone_found = true;  // left from nothing: the step decides afresh
    ASSERT_TRUE(h.run(skull_bone_and_collar));
    EXPECT_EQ(h.model.report, std::vector<std::string>{c.line}) << c.line;
    // Among the expected lines "Erbschaft" stands only in those of a decided vote, so the text
    // also tells which flag to expect.
    const bool decided = c.line.contains("Erbschaft");
    EXPECT_EQ(h.model.skull_bone_found, decided) << c.line;
    if (decided) {
      EXPECT_EQ(h.model.skull_bone, kSkull);
    }
  }
}

TEST(SkullBoneTest, AMissingLandmarkDecidesNothingAndTheHeadChainBindingIsStillTaken) {
  for (const char* missing : {"B Head", "BF L Eye", "BF R Eye"}) {
    HeadModel h;
    add_voters(h, 20, 0);
    // Gives one point a real binding, so that the comparison below does not pass on empty lists
    // alone.
    h.model.binding[0] = {h.on("B Head", 255)};
    h.lose(missing);
    // Set beforehand to prove that the step clears the flag; a bare early return would leave it
    // true.
    h.model.skull_bone_found = true;
    ASSERT_TRUE(h.run(skull_bone_and_collar));
    EXPECT_TRUE(h.model.report.empty()) << missing;
    EXPECT_FALSE(h.model.skull_bone_found) << missing;
    EXPECT_EQ(h.model.head_chain_binding, h.model.binding) << missing;
  }
}

// ---- The collar rule

TEST(CollarTest, APlaceKeepsAtMostKragenMoreHeadShareThanTheDonor) {
  struct Case {
    const char* kragen;
    float donor_head;
    InfluenceList before;  // on B Head, then B Spine2
    InfluenceList after;
  };
  // Supplies only the bone numbers for the table; the cases rely on every new HeadModel numbering
  // its bones alike.
  HeadModel names;
  const std::uint8_t head = names.bone("B Head");
  const std::uint8_t spine = names.bone("B Spine2");
  // The limit applies to the list's own total, not to 255. 100 of 200 is a share of 0.5 against
  // 0.25 + 0.05, so 0.30 * 200 = 60 stays on the head and 140 goes to the spine; with KRAGEN at
  // 0.2 it is 0.45 * 200 = 90. "viel" is no number and gives the same result as an unset KRAGEN.
  const Case cases[] = {
      // Share 0.78 against 0.2: cut to 0.25 (the donor's plus 0.05), the rest to the spine.
      {nullptr, 0.2f, {{head, 200}, {spine, 55}}, {{spine, 191}, {head, 64}}},
      {"viel", 0.2f, {{head, 200}, {spine, 55}}, {{spine, 191}, {head, 64}}},
      {nullptr, 0.25f, {{head, 100}, {spine, 100}}, {{spine, 140}, {head, 60}}},
      {"0.2", 0.25f, {{head, 100}, {spine, 100}}, {{spine, 110}, {head, 90}}},
      // Exactly KRAGEN above the donor: left alone.
      {"0.25", 0.25f, {{head, 100}, {spine, 100}}, {{head, 100}, {spine, 100}}},
  };
  for (const Case& c : cases) {
    HeadModel h;
    h.model.head_share_by_donor_bone[kCollar] = c.donor_head;
    h.add({at(0, 0, 100), c.before, {kCollar}, {255}, 3.0f});
    std::map<std::string, std::string> env;
    if (c.kragen) env["KRAGEN"] = c.kragen;
    ASSERT_TRUE(h.run(skull_bone_and_collar, env));
    const std::string name = c.kragen ? c.kragen : "unset";
    EXPECT_EQ(h.model.binding[0], c.after) << name << " " << c.donor_head;
    EXPECT_EQ(h.model.report.size(), c.after == c.before ? 0u : 1u) << name;
    // The kept copy must show the binding from before the cut, because step 21 looks up the head
    // chain's share there.
    EXPECT_EQ(h.model.head_chain_binding[0], c.before) << name;
  }
}

TEST(CollarTest, TheMouthGogglesEyeballsAndPointsWithoutADonorMeasureAreLeftAlone) {
  HeadModel h;
  h.model.head_share_by_donor_bone[kCollar] = 0.2f;
  h.model.mouth_centre = {0, 0, 200};
  const InfluenceList heavy{h.on("B Head", 200), h.on("B Spine2", 55)};
  // A weight of 1 on the goggles bone is enough to exempt a point from the cut.
  InfluenceList goggles = heavy;
  goggles.push_back(h.on("BF NVGoggles", 1));
  h.add({at(0, 0, 204.9f), heavy, {kCollar}, {255}});     // within 5 of the mouth
  h.add({at(0, 0, 205.1f), heavy, {kCollar}, {255}});     // just beyond
  h.add({at(0, 0, 100), goggles, {kCollar}, {255}});
  h.add({at(0, 0, 101), heavy, {kCollar}, {255}, 0, 0, /*eyeball=*/true});
  h.add({at(0, 0, 102), heavy, {kOther}, {255}});          // no donor measure for bone 8
  // Bone 9 has a measure and holds 200 of 255, but the other 55 lie on bone 8, which has none, and
  // the point stays as it is.
  h.add({at(0, 0, 103), heavy, {kCollar, kOther}, {200, 55}});
  const std::vector<InfluenceList> before = h.model.binding;
  ASSERT_TRUE(h.run(skull_bone_and_collar));
  std::vector<InfluenceList> expected = before;
  expected[1] = {h.on("B Spine2", 191), h.on("B Head", 64)};
  EXPECT_EQ(h.model.binding, expected);
  // The ranges cover the changed points only, here the single one 5.1 above the mouth.
  EXPECT_EQ(h.model.report,
            std::vector<std::string>{"  Kopfanteil auf DAs Mass gebracht: 1 Punkte bei x 0.0..0.0, y 0.0..0.0, z 205.1..205.1"});
}

TEST(CollarTest, APointOnlyOnHeadAndNeckTakesTheNearestLowNeighboursBinding) {
  // Cut to 0.05 of 255: 13 stays on the head and 242 is spread like the lender's binding.
  auto scene = [](bool with_lender) {
    // The first point has no bone besides the head that could take the freed weight, so a
    // neighbour must lend its binding. Three neighbours at distance 0.5 are passed over, for too
    // high a head and neck share, for goggles and for being an eyeball, and the lender at distance
    // 1 is used.
    HeadModel h;
    h.model.head_share_by_donor_bone[kCollar] = 0.0f;
    h.add({at(0, 0, 100), {h.on("B Head", 255)}, {kCollar}, {255}});
    if (with_lender) h.add({at(1, 0, 100), {h.on("B Spine2", 200), h.on("B Neck", 10)}});  // share 0.048
    h.add({at(0.5f, 0, 100), {h.on("B Spine2", 200), h.on("B Neck", 20)}});              // share 0.095
    h.add({at(0, 0.5f, 100), {h.on("B Spine2", 200), h.on("BF NVGoggles", 1)}});
    h.add({at(0, 0, 100.5f), {h.on("B Spine2", 200)}, {}, {}, 0, 0, /*eyeball=*/true});
    // Ties with the lender at distance 1; the point added first must win, or the result would hold
    // the pelvis.
    if (with_lender) h.add({at(-1, 0, 100), {h.on("B Pelvis", 255)}});  // as near, later
    return h;
  };
  HeadModel lent = scene(true);
  ASSERT_TRUE(lent.run(skull_bone_and_collar));
  // The lender's weights add up to 210: 242 * 200 / 210 gives 230 and 242 * 10 / 210 gives 11,
  // both rounded down, so the list adds up to 254.
  EXPECT_EQ(lent.model.binding[0], (InfluenceList{lent.on("B Spine2", 230), lent.on("B Head", 13), lent.on("B Neck", 11)}));
  EXPECT_EQ(lent.model.report.size(), 1u);

  HeadModel alone = scene(false);
  ASSERT_TRUE(alone.run(skull_bone_and_collar));
  // Without a lender the 242 is given to no bone, and the place is not counted in the report.
  EXPECT_EQ(alone.model.binding[0], (InfluenceList{alone.on("B Head", 13)}));
  EXPECT_TRUE(alone.model.report.empty());
}

TEST(CollarTest, KragenzeigTracesTheFirstPointOfEachChangedPlace) {
  HeadModel h;
  h.model.head_share_by_donor_bone[kCollar] = 0.2f;
  const InfluenceList heavy{h.on("B Head", 200), h.on("B Spine2", 55)};
  h.add({at(0, 0, 100), heavy, {kCollar}, {255}, 3.0f});
  h.add({at(0, 0, 100), heavy, {kCollar}, {255}, 3.0f});
  ASSERT_TRUE(h.run(skull_bone_and_collar, {{"KRAGENZEIG", ""}}));
  // The brackets show rounded percentages of the total: 200 of 255 is 78 before the cut, 191 of
  // 255 is 75 after it. The distance is the 3.0 handed to add.
  EXPECT_EQ(h.diagnostics, std::vector<std::string>{"KRAGEN (  0.0,  0.0,100.0) DA-Kopf 0.20 geerbt 0.78 dist  3.0 | "
                                                    "[B Head:78, B Spine2:22] -> [B Spine2:75, B Head:25]"});
  EXPECT_EQ(h.model.report.size(), 1u);
  // Both points share one position, so there is one trace line, while the report counts points and
  // says 2.
  EXPECT_TRUE(h.model.report[0].starts_with("  Kopfanteil auf DAs Mass gebracht: 2 Punkte bei ")) << h.model.report[0];
}

// ---- The head shell

TEST(HeadShellTest, AStiffPlaceBelowThreeFifthsIsFreedOnlyThroughTheSkull) {
  struct Case {
    const char* name;
    bool skull_found;
    std::uint8_t own_bone;
    std::uint8_t own_weight;  // the rest of 255 on kOther
    std::uint16_t head_now;   // of 255, the rest on B Spine2
    std::uint16_t head_chain;
    bool freed;
  };
  // 153 of 255 is exactly 0.6, 152 is 0.596 and 150 is 0.588. At 0.6 or more a stiff place is
  // freed without further proof. Below that it must be stiff on the known skull bone and also have
  // had 0.6 in the head chain; the three middle refusals each drop one of these conditions.
  const Case cases[] = {
      {"0.59 on the skull, 0.6 in the head chain", true, kSkull, 255, 150, 153, true},
      {"0.59 without a skull bone", false, kSkull, 255, 150, 153, false},
      {"0.59, 0.596 in the head chain", true, kSkull, 255, 150, 152, false},
      {"0.59 on another donor bone", true, kOther, 255, 150, 153, false},
      {"0.59, not stiff", true, kSkull, 200, 150, 153, false},
      {"0.6 without a skull bone", false, kSkull, 255, 153, 153, true},
  };
  for (const Case& c : cases) {
    HeadModel h;
    // Set even where the flag is false, so that the second case proves the flag is asked and not
    // just the number.
    h.model.skull_bone = kSkull;
    h.model.skull_bone_found = c.skull_found;
    const auto list = [&](std::uint16_t head) {
      return InfluenceList{h.on("B Head", head), h.on("B Spine2", static_cast<std::uint16_t>(255 - head))};
    };
    h.add({at(0, 0, 100), list(c.head_now), {c.own_bone, kOther},
           {c.own_weight, static_cast<std::uint8_t>(255 - c.own_weight)}});
    // Step 20 does not run here, so its copy of the binding is filled in by hand, one list for the
    // one point.
    h.model.head_chain_binding = {list(c.head_chain)};
    ASSERT_TRUE(h.run(free_head_shell));
    if (c.freed) {
      EXPECT_EQ(h.model.binding[0], InfluenceList{h.on("B Head", 255)}) << c.name;
      EXPECT_EQ(h.model.report, std::vector<std::string>{"  Steife Kopfschale vom Rumpf geloest: 1 Punkte bei x "
                                                         "0.0..0.0, y 0.0..0.0, z 100.0..100.0"})
          << c.name;
    } else {
      EXPECT_EQ(h.model.binding[0], list(c.head_now)) << c.name;
      EXPECT_TRUE(h.model.report.empty()) << c.name;
    }
  }
}

TEST(HeadShellTest, ThePlaceDecidesForAllItsPointsAndGogglesMouthAndFaceStay) {
  HeadModel h;
  h.model.mouth_centre = {0, 0, 200};
  const InfluenceList shell{h.on("B Head", 200), h.on("BF Jaw", 30), h.on("B Spine2", 25)};
  h.add({at(0, 0, 100), shell, {kOther}, {255}});
  h.add({at(0, 0, 100), shell, {kOther, kSkull}, {200, 55}});  // makes place 0 not stiff
  h.add({at(0, 0, 101), shell, {kOther}, {255}});
  // An entry for the goggles bone keeps the point out even at weight 0; its presence counts, not
  // its weight.
  h.add({at(0, 0, 102), {h.on("B Head", 200), h.on("B Spine2", 55), h.on("BF NVGoggles", 0)}, {kOther}, {255}});
  // Lies 4 from the mouth centre, inside the zone that is left alone.
  h.add({at(0, 0, 196), shell, {kOther}, {255}});
  h.model.head_chain_binding = h.model.binding;
  const std::vector<InfluenceList> before = h.model.binding;
  ASSERT_TRUE(h.run(free_head_shell));
  std::vector<InfluenceList> expected = before;
  // The spine's 25 goes to the head alone, 200 + 25 = 225, and is not shared out with the jaw.
  expected[2] = {h.on("B Head", 225), h.on("BF Jaw", 30)};  // face bones stay
  EXPECT_EQ(h.model.binding, expected);
}

// ---- On the synthetic Sam

TEST(SkullBoneTest, OnTheSyntheticSamTheGogglesOutvoteTheHeadWithoutAMajority) {
  // Above the eyes and in front of the head joint lie the donor's rigid goggles, its head shell
  // and the tops of its eyeballs: the goggles lead, but not by two thirds.
  fit_testing::SamFit fit;
  fit.donor = read_hautblock(testkit::hautblock_bytes(testkit::synthetic_donor(0.6))).value();
  FitModel model = start_fit_model(fit.donor);
  const FitInputs inputs = fit.inputs();
  FitContext context{inputs, model, {}};
  ASSERT_TRUE(run_fit_steps(context, chosen_fit_steps({1, 9, 11, 12, 13, 14, 19, 20, 21, 22, 23, 24, 25})));
  const auto& bones = testkit::synthetic_sam_bones();
  const auto goggles =
      std::find_if(bones.begin(), bones.end(), [](const testkit::SamBone& b) { return b.name == "BF NVGoggles"; });
  // Repeats the vote on the finished model, because the step stores only the bone and its flag,
  // not the counts.
  const auto vote = vote_skull_bone(model);
  ASSERT_TRUE(vote);
  EXPECT_EQ(vote->bone, testkit::donor_bone_of(static_cast<std::uint32_t>(goggles - bones.begin())));
  EXPECT_GE(vote->all, 20u);
  // With at least 20 votes shown above, the refusal can come only from the missing two thirds.
  EXPECT_FALSE(vote->decided());
  EXPECT_FALSE(model.skull_bone_found);
  // The head-chain binding is kept for every point even though no skull bone was found.
  EXPECT_EQ(model.head_chain_binding.size(), model.points.size());
  EXPECT_EQ(model.binding_after_24, model.binding_before_24);  // no covered face, no backups
}

}  // namespace
}  // namespace bs
