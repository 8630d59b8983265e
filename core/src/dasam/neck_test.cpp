#include "dasam/neck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dasam/head_testing.h"

namespace bs {
namespace {

using fit_testing::at;
using fit_testing::HeadModel;

constexpr std::uint8_t kDonorNeck = 8;  // donor bone numbers
constexpr std::uint8_t kLow = 5;
constexpr std::uint8_t kElse = 11;

InfluenceList spine_and_neck(const HeadModel& h, std::uint16_t spine, std::uint16_t neck) {
  return {h.on("B Spine2", spine), h.on("B Neck", neck)};
}

// ---- Step 22

TEST(NeckShareTest, APlaceKeepsAtMostFiveHundredthsOverTheDonorsExpectation) {
  HeadModel h;
  // Donor bone 5 carries mostly points without neck weight: its measure is 0.
  for (int k = 0; k < 8; ++k) h.add({at(100.0f + k, 0, 0), {h.on("B Spine2", 255)}, {kLow}, {255}});
  h.add({at(0, 0, 0), spine_and_neck(h, 19, 1), {kLow}, {255}});     // exactly 0.05 over
  h.add({at(1, 0, 0), spine_and_neck(h, 18, 2), {kLow}, {255}});     // 0.1
  h.add({at(2, 0, 0), spine_and_neck(h, 155, 100), {kLow}, {255}});  // 0.39, and a point of
  h.add({at(2, 0, 0), spine_and_neck(h, 205, 50), {kLow}, {255}});   // 0.2 at the same place
  h.add({at(3, 0, 0), {h.on("B Neck", 255)}, {kLow}, {255}});        // only on the neck
  h.add({at(4, 0, 0), {h.on("B Spine2", 100), h.on("B Neck", 100), h.on("BF NVGoggles", 55)}, {kLow}, {255}});
  h.add({at(5, 0, 0), spine_and_neck(h, 155, 100), {kLow}, {255}, 0, 0, /*eyeball=*/true});
  const std::vector<InfluenceList> before = h.model.binding;
  ASSERT_TRUE(h.run(neck_share_to_da_scale));

  std::vector<InfluenceList> expected = before;
  expected[9] = spine_and_neck(h, 19, 1);
  // The place's share 0.39 goes to 0.05; both its points keep their relation (x 0.05 / 0.39).
  expected[10] = spine_and_neck(h, 242, 13);
  expected[11] = spine_and_neck(h, 249, 6);
  EXPECT_EQ(h.model.binding, expected);
  EXPECT_EQ(h.model.report,
            std::vector<std::string>{"  Halsanteil auf DAs Mass gebracht: 3 Punkte bei x 1.0..2.0, y 0.0..0.0, z 0.0..0.0"});
}

TEST(NeckShareTest, AMedianBelowATenthCountsAsNone) {
  struct Case {
    std::uint16_t neck;  // of 100 at each of the donor bone's points
    std::uint16_t after;
  };
  for (const Case c : {Case{9, 5}, Case{10, 10}}) {
    HeadModel h;
    for (int k = 0; k < 3; ++k) h.add({at(float(k), 0, 0), spine_and_neck(h, 100 - c.neck, c.neck), {kLow}, {255}});
    ASSERT_TRUE(h.run(neck_share_to_da_scale));
    for (const InfluenceList& list : h.model.binding) {
      EXPECT_EQ(list, spine_and_neck(h, 100 - c.after, c.after)) << c.neck;
    }
    EXPECT_EQ(donor_neck_measures(h.model).at(kLow), c.neck == 9 ? 0.0f : 0.1f);
  }
}

// ---- Step 23

// Donor bone 8 is weighted 128 or more only around "B Neck" (z 148..152); the point at z 160
// holds bone 8 at `at_160` and bone 9 at the rest of 255; bone 10 spans "B Spine2" and "B Neck".
void add_neck_box_points(HeadModel& h, std::uint8_t at_160) {
  h.add({at(0, 0, 148), {h.on("B Spine2", 200), h.on("B Head", 55)}, {kDonorNeck}, {255}});
  h.add({at(0, 0, 152), {h.on("B Spine2", 200), h.on("B Head", 55)}, {kDonorNeck, kElse}, {128, 127}});
  h.add({at(0, 0, 160), {h.on("B Head", 255)}, {kDonorNeck, 9}, {at_160, static_cast<std::uint8_t>(255 - at_160)}});
  h.add({at(0, 0, 130), {h.on("B Head", 255)}, {10}, {255}});
  h.add({at(0, 0, 153), {h.on("B Head", 255)}, {10}, {255}});
}

TEST(RestoreNeckTest, ADonorBoneIsTheNeckWhenItsBoxHoldsOnlyBNeck) {
  HeadModel h;
  add_neck_box_points(h, 127);
  EXPECT_EQ(donor_neck_bones(h.model), std::vector<std::uint8_t>{kDonorNeck});
  HeadModel wider;
  add_neck_box_points(wider, 128);  // bone 8's box now reaches "B Head"
  EXPECT_TRUE(donor_neck_bones(wider.model).empty());
  wider.expect_unchanged(restore_da_neck);
}

TEST(RestoreNeckTest, TrunkWeightMovesToBNeckByThePlacesDonorNeckRatio) {
  HeadModel h;
  add_neck_box_points(h, 127);
  h.add({at(0, 0, 140), {h.on("B Pelvis", 100), h.on("B Spine2", 100), h.on("B Head", 55)}});  // no own weight: ratio 1
  h.add({at(0, 0, 141), {h.on("B Spine2", 255)}, {kElse}, {255}});                              // ratio 0
  h.add({at(0, 0, 142), {h.on("B Spine2", 200), h.on("BF NVGoggles", 55)}});
  h.add({at(0, 0, 143), {h.on("B Spine2", 255)}, {}, {}, 0, 0, /*eyeball=*/true});
  h.add({at(0, 0, 150), {h.on("B Head", 255)}, {kDonorNeck}, {255}});  // nothing on the trunk
  const std::vector<InfluenceList> before = h.model.binding;
  ASSERT_TRUE(h.run(restore_da_neck));

  std::vector<InfluenceList> expected = before;
  expected[0] = {h.on("B Neck", 200), h.on("B Head", 55)};
  // Half of the spine's 200 moves (128 of 255), and the other bones make room for it.
  expected[1] = {h.on("B Neck", 100), h.on("B Head", 94), h.on("B Spine2", 61)};
  expected[5] = {h.on("B Neck", 200), h.on("B Head", 55)};
  EXPECT_EQ(h.model.binding, expected);
  EXPECT_EQ(h.model.report, std::vector<std::string>{"  DAs eigener Hals wiederhergestellt (1 Spenderknochen): 3 Punkte, "
                                                     "im Mittel 65 % Rumpf -> B Neck, bei x 0.0..0.0, y 0.0..0.0, z "
                                                     "140.0..152.0"});
}

TEST(RestoreNeckTest, WithoutBNeckTheNeckStepsDoNothing) {
  HeadModel h;
  add_neck_box_points(h, 127);
  h.add({at(0, 0, 0), spine_and_neck(h, 155, 100), {kLow}, {255}});
  h.lose("B Neck");
  h.expect_unchanged(neck_share_to_da_scale);
  h.expect_unchanged(restore_da_neck);
}

// ---- Step 24

TEST(CoveredFaceTest, TheJawBackupsComeBackBetweenTheTwoCopies) {
  for (const bool covered : {true, false}) {
    HeadModel h;
    h.add({at(0, 0, 0), {h.on("B Head", 255)}});
    h.add({at(1, 0, 0), {h.on("B Head", 200), h.on("BF Jaw", 55)}});
    h.add({at(2, 0, 0), {h.on("BF Jaw", 255)}});
    const std::vector<InfluenceList> before = h.model.binding;
    if (covered) {
      h.model.jaw_backups = {{2, {h.on("BF Jaw", 100), h.on("B Head", 155)}}, {0, {h.on("BF Cheeks", 255)}}};
    }
    ASSERT_TRUE(h.run(covered_face_2g));
    std::vector<InfluenceList> after = before;
    if (covered) {
      after[2] = {h.on("BF Jaw", 100), h.on("B Head", 155)};
      after[0] = {h.on("BF Cheeks", 255)};
    }
    EXPECT_EQ(h.model.binding, after) << covered;
    EXPECT_EQ(h.model.binding_before_24, before) << covered;
    EXPECT_EQ(h.model.binding_after_24, after) << covered;
    EXPECT_EQ(h.model.report, covered ? std::vector<std::string>{"  2g fuer das bedeckte Gesicht zurueckgenommen: 2 Punkte"}
                                      : std::vector<std::string>{})
        << covered;
  }
}

// ---- Step 25

constexpr std::uint8_t kSkull = 7;

// One point bound by the donor to the skull (or as given), its current list and its list in the
// head-chain binding, on the synthetic Sam's head: y0 = 0 ("B Head"), z0 = 160 ("BF Jaw") and a
// span of 6 up to the eyes.
struct SkullPoint {
  const char* name;
  SkinVertex at;
  std::vector<std::pair<const char*, std::uint16_t>> now;
  std::vector<std::pair<const char*, std::uint16_t>> chain;
  std::vector<std::pair<const char*, std::uint16_t>> after;  // empty: unchanged
  std::array<std::uint8_t, 4> own_weights{255, 0, 0, 0};     // on the skull, then bone 8
  bool eyeball = false;
};

InfluenceList named_list(const HeadModel& h, const std::vector<std::pair<const char*, std::uint16_t>>& entries) {
  InfluenceList list;
  for (const auto& [name, weight] : entries) list.push_back(h.on(name, weight));
  return list;
}

HeadModel skull_model(const SkullPoint& p) {
  HeadModel h;
  h.model.skull_bone = kSkull;
  h.model.skull_bone_found = true;
  h.add({p.at, named_list(h, p.now), {kSkull, 8}, p.own_weights, 0, 0, p.eyeball});
  h.model.head_chain_binding = {named_list(h, p.chain)};
  return h;
}

TEST(SkullFromFaceRigTest, TheFaceRigGivesBackWhatTheHeadChainHadOnBHead) {
  const SkullPoint points[] = {
      {"above the eyes", at(0, 1, 166), {{"B Head", 100}, {"BF Cheeks", 155}}, {{"B Head", 255}}, {{"B Head", 255}}},
      {"behind the head joint", at(0, -6, 150), {{"B Head", 100}, {"BF Cheeks", 155}}, {{"B Head", 255}}, {{"B Head", 255}}},
      // Half way up: 0.5 moves, and the equal remainders go to the lower bone.
      {"amount 0.5", at(0, 1, 163), {{"B Head", 254}, {"BF Cheeks", 1}}, {{"B Head", 255}}, {{"B Head", 255}}},
      {"amount 0.475", at(0, 1, 162.9f), {{"B Head", 254}, {"BF Cheeks", 1}}, {{"B Head", 255}}, {}},
      // 0.56 moves, but largest remainders give the old list back.
      {"the same after rounding", at(0, 1, 162.1f), {{"B Head", 253}, {"BF Jaw", 1}, {"BF Cheeks", 1}},
       {{"B Head", 255}}, {}},
      {"below the jaw and in front", at(0, 1, 150), {{"B Head", 100}, {"BF Cheeks", 155}}, {{"B Head", 255}}, {}},
      {"the donor's skull under half", at(0, 1, 166), {{"B Head", 100}, {"BF Cheeks", 155}}, {{"B Head", 255}}, {},
       {100, 155, 0, 0}},
      {"goggles are no face rig", at(0, 1, 166), {{"B Head", 100}, {"BF NVGoggles", 155}}, {{"B Head", 255}}, {}},
      {"face rig as in the head chain", at(0, 1, 166), {{"B Head", 100}, {"BF Cheeks", 155}},
       {{"B Head", 100}, {"BF Cheeks", 155}}, {}},
      {"an eyeball", at(0, 1, 166), {{"B Head", 100}, {"BF Cheeks", 155}}, {{"B Head", 255}}, {}, {255, 0, 0, 0}, true},
  };
  for (const SkullPoint& p : points) {
    HeadModel h = skull_model(p);
    const InfluenceList before = h.model.binding[0];
    ASSERT_TRUE(h.run(skull_from_face_rig));
    EXPECT_EQ(h.model.binding[0], p.after.empty() ? before : named_list(h, p.after)) << p.name;
    EXPECT_EQ(h.model.report.size(), p.after.empty() ? 0u : 1u) << p.name;
  }
  HeadModel h = skull_model(points[0]);
  ASSERT_TRUE(h.run(skull_from_face_rig));
  EXPECT_EQ(h.model.report, std::vector<std::string>{"  Schaedel von der Gesichtsmechanik geloest: 1 Punkte, im Mittel 61 % "
                                                     "zurueck an die Gelenkkette, bei x 0.0..0.0, y 1.0..1.0, z "
                                                     "166.0..166.0"});
  h = skull_model(points[0]);
  h.model.skull_bone_found = false;
  ASSERT_TRUE(h.run(skull_from_face_rig));
  EXPECT_TRUE(h.model.report.empty());
}

TEST(SkullFromFaceRigTest, MissingLandmarksLeaveOnlyPointsBehindTheOrigin) {
  // Without the jaw or an eye, y0 = 0 and the span 0.001 decide alone: just behind y = 0 counts
  // fully, above the eyes no longer does.
  const SkullPoint above{"above the eyes", at(0, 1, 166), {{"B Head", 100}, {"BF Cheeks", 155}}, {{"B Head", 255}}, {}};
  const SkullPoint behind{"just behind", at(0, -0.01f, 150), {{"B Head", 100}, {"BF Cheeks", 155}}, {{"B Head", 255}}, {}};
  for (const char* missing : {"", "BF Jaw", "BF R Eye"}) {
    const bool landmarks = std::string(missing).empty();
    HeadModel up = skull_model(above);
    HeadModel back = skull_model(behind);
    if (!landmarks) {
      up.lose(missing);
      back.lose(missing);
    }
    ASSERT_TRUE(up.run(skull_from_face_rig));
    ASSERT_TRUE(back.run(skull_from_face_rig));
    EXPECT_EQ(up.model.binding[0] == InfluenceList{up.on("B Head", 255)}, landmarks) << missing;
    EXPECT_EQ(back.model.binding[0] == InfluenceList{back.on("B Head", 255)}, !landmarks) << missing;
  }
}

}  // namespace
}  // namespace bs
