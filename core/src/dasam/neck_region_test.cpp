/*
 * Checks the region weight, the take-over of the neck region and the chin step on a small skeleton
 * with hand-placed points. Most cases start from three points of donor bone 7 whose box holds only
 * the neck bone, and add one donor bone that sits at a threshold or needs a later mapping pass.
 * The report lines are compared along with the bindings, so a change to their wording or number
 * format fails here too.
 */
#include "dasam/neck_region.h"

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

// These numbers are positions in the name list and the position list of NeckModel, so all three
// have to keep the same order.
constexpr std::uint8_t kSpine = 0, kNeck = 1, kHead = 2, kJaw = 3, kLeftClavicle = 4, kRightClavicle = 5;

// A target skeleton with the neck at (0, 0, 62), the jaw in front of it and the clavicles below
// it, and a mouth far away, so that the region weight is 1 in the neck's core.
struct NeckModel : SectionModel {
  NeckModel(bool with_neck = true) {
    // "B Nape" keeps the bone and its position at index 1 and takes away only the name that the
    // step looks for.
    name_bones({"B Spine", with_neck ? "B Neck" : "B Nape", "B Head", "BF Jaw", "B L Clavicle", "B R Clavicle"});
    model.bone_positions = {{0, 0, 40}, {0, 0, 62}, {0, 0, 75}, {0, -5, 66}, {5, 0, 50}, {-5, 0, 50}};
    // The mouth is about 48 from the neck bone, far beyond the 8 where its influence ends, so it
    // does not lower the weight of the points used below.
    model.mouth_centre = {0, -30, 100};
  }

  // Appends a point with its inherited binding, then writes the donor slots into it, and gives its
  // index for later checks.
  std::uint16_t add(SkinVertex position, Bytes4 bones, Bytes4 weights, InfluenceList binding) {
    const std::uint16_t i = point(position, std::move(binding));
    model.points[i] = with_bytes(model.points[i], bones, weights);
    return i;
  }

  // Three points of donor bone 7 around the neck: its box holds "B Neck" alone.
  std::vector<std::uint16_t> neck_core(InfluenceList binding = {{kSpine, 255}}) {
    return {add(at(-1, -1, 61), {7, 0, 0, 0}, {255, 0, 0, 0}, binding),
            add(at(1, 1, 63), {7, 0, 0, 0}, {255, 0, 0, 0}, binding),
            add(at(-1, 1, 62), {7, 0, 0, 0}, {255, 0, 0, 0}, binding)};
  }
};

TEST(HeadRegionFalloffTest, IsOneInTheNeckAndFallsOffAtItsBounds) {
  const Vec3 far_mouth{0, -30, 100};
  struct Case {
    Vec3 p;
    Vec3 mouth;
    float weight;
  };
  // The halves come from the middle of a ramp: z 56.5 is 1.5 of 3 above the lower end, z 70 is 1
  // of 2 below the upper end, and a mouth at distance 6.5 is 1.5 of 3 past the 5 where the weight
  // starts.
  const Case cases[] = {
      {{0, 0, 63}, far_mouth, 1.0f},     {{9.5f, 0, 63}, far_mouth, 0.0f},  {{-9.4f, 0, 63}, far_mouth, 1.0f},
      {{0, 0, 55}, far_mouth, 0.0f},     {{0, 0, 56.5f}, far_mouth, 0.5f},  {{0, 0, 71}, far_mouth, 0.0f},
      {{0, 0, 70}, far_mouth, 0.5f},     {{0, 0, 63}, {0, 0, 58}, 0.0f},    {{0, 0, 63}, {0, 0, 56.5f}, 0.5f},
      {{0, -10, 58}, far_mouth, 0.0f},   {{0, -10, 61}, far_mouth, 1.0f},   {{0, 0, 71.5f}, far_mouth, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(head_region_falloff(c.mouth, c.p), c.weight) << c.p.x << " " << c.p.y << " " << c.p.z;
  }
}

TEST(NeckRegionTest, DoesNothingWithoutANeckOrABoxHoldingItAlone) {
  for (const bool with_neck : {false, true}) {
    NeckModel h(with_neck);
    const auto core = h.neck_core();
    // With z reaching from 61 to 76 the box holds the neck at 62 and the head at 75, so no box
    // names the neck alone.
    if (with_neck) h.model.points[core[1]].z = 76;  // the box now holds the head as well
    // Both steps run in a row to show that a neck step that stops early also keeps the chin step
    // from acting.
    ASSERT_TRUE(h.run(neck_region_from_da));
    ASSERT_TRUE(h.run(chin_follows_jaw));
    EXPECT_TRUE(h.model.report.empty());
    for (const auto p : core) EXPECT_EQ(h.model.binding[p], (InfluenceList{{kSpine, 255}}));
    EXPECT_FALSE(h.model.neck_region_mapping);
  }
}

TEST(NeckRegionTest, ABoneIsMappedByVotesFromAShareOf055) {
  struct Case {
    std::uint16_t head_votes;
    bool taken;
  };
  for (const Case c : {Case{55, true}, Case{54, false}}) {
    SCOPED_TRACE(c.head_votes);
    NeckModel h;
    const auto core = h.neck_core();
    // Donor bone 8 has no box (its weight stays below 128) and votes head against spine.
    const std::uint16_t head_votes = c.head_votes;
    // The votes are 100 * 55 / 100 = 55 for the head and 45 for the spine, which just reaches the
    // share of 0.55; 54 and 46 do not.
    const auto voter = h.add(at(0, 0, 64), {8, 0, 0, 0}, {100, 0, 0, 0},
                             {{kHead, head_votes}, {kSpine, static_cast<std::uint16_t>(100 - head_votes)}});
    ASSERT_TRUE(h.run(neck_region_from_da));
    if (c.taken) {
      EXPECT_EQ(h.model.report,
                (Report{"  Halsgebiet aus DAs eigener Bindung uebernommen: 4 Punkte ganz, 0 am Rand gemischt, bei x "
                        "-1.0..1.0, y -1.0..1.0, z 61.0..64.0 [Nr7->B Neck, Nr8->B Head]"}));
      for (const auto p : core) EXPECT_EQ(h.model.binding[p], (InfluenceList{{kNeck, 255}}));
      // The donor weight here is only 100, yet the result is 255, because the first entry is
      // filled up to that sum.
      EXPECT_EQ(h.model.binding[voter], (InfluenceList{{kHead, 255}}));
    } else {
      // 100 of 865 donor weight in the region stays unmapped.
      EXPECT_EQ(h.model.report,
                (Report{"  Halsgebiet NICHT uebernommen: 11.6 % der Spenderbrisca ohne eindeutigen Knochen (Nummern [8]; "
                        "Stimmen Nr8: [B Head 54 %, B Spine 46 %])"}));
      for (const auto p : core) EXPECT_EQ(h.model.binding[p], (InfluenceList{{kSpine, 255}}));
      EXPECT_FALSE(h.model.neck_region_mapping);
    }
  }
}

TEST(NeckRegionTest, TakesTheRegionOverWithUpTo3PercentUnmapped) {
  struct Case {
    std::uint8_t unmapped;
    bool taken;
  };
  for (const Case c : {Case{30, true}, Case{31, false}}) {
    SCOPED_TRACE(static_cast<int>(c.unmapped));
    NeckModel h;
    const auto core = h.neck_core();
    // 765 + 235 = 1000 of donor weight; donor bone 9 has no box and split votes.
    const InfluenceList split{{kSpine, 128}, {kHead, 127}};
    // Bone 9 weighs 30 or 31 of the 1000, so the unmapped share is exactly 0.03, which is still
    // accepted, or 0.031. Its votes split 128 to 127, about 50 % each, and without a box no later
    // pass can settle it.
    const auto mixed =
        h.add(at(1, -1, 62), {7, 9, 0, 0}, {static_cast<std::uint8_t>(235 - c.unmapped), c.unmapped, 0, 0}, split);
    ASSERT_TRUE(h.run(neck_region_from_da));
    EXPECT_EQ(h.model.binding[mixed], split);  // a point with an unmapped slot is left alone
    if (c.taken) {
      EXPECT_EQ(h.model.report,
                (Report{"  Halsgebiet aus DAs eigener Bindung uebernommen: 3 Punkte ganz, 0 am Rand gemischt, bei x "
                        "-1.0..1.0, y -1.0..1.0, z 61.0..63.0 [Nr7->B Neck]"}));
      for (const auto p : core) EXPECT_EQ(h.model.binding[p], (InfluenceList{{kNeck, 255}}));
    } else {
      EXPECT_EQ(h.model.report,
                (Report{"  Halsgebiet NICHT uebernommen: 3.1 % der Spenderbrisca ohne eindeutigen Knochen (Nummern [9]; "
                        "Stimmen Nr9: [B Spine 50 %, B Head 50 %])"}));
      for (const auto p : core) EXPECT_EQ(h.model.binding[p], (InfluenceList{{kSpine, 255}}));
    }
  }
}

TEST(NeckRegionTest, MapsABoneThatNoVoteSettlesByTheMirrorOfTheOtherSide) {
  NeckModel h;
  h.neck_core();
  // Donor bone 10 on one side votes for "B R Clavicle"; bone 11, its mirror image, is split
  // between the neck and the left clavicle, overall and among the bones near its box.
  for (const SkinVertex p : {at(-4, -1, 56), at(-3, 1, 58)}) h.add(p, {10, 0, 0, 0}, {255, 0, 0, 0}, {{kRightClavicle, 255}});
  // For the box of bone 11 the neck is 5 away and the left clavicle about 6.1, so both count as
  // near and the split of 128 to 127 stays. The right clavicle is exactly 10 away and drops out.
  for (const SkinVertex p : {at(3, -1, 56), at(4, 1, 58)}) {
    h.add(p, {11, 0, 0, 0}, {255, 0, 0, 0}, {{kNeck, 128}, {kLeftClavicle, 127}});
  }
  ASSERT_TRUE(h.run(neck_region_from_da));
  ASSERT_EQ(h.model.report.size(), 1u);
  EXPECT_TRUE(h.model.report[0].ends_with("[Nr7->B Neck, Nr10->B R Clavicle, Nr11->B L Clavicle]")) << h.model.report[0];
  // Of the four clavicle points the two at z 58 have full weight and the two at z 56 lie on the
  // lower ramp, which gives 3 + 2 full and 2 blended.
  EXPECT_TRUE(h.model.report[0].starts_with("  Halsgebiet aus DAs eigener Bindung uebernommen: 5 Punkte ganz, 2 am Rand"));
}

TEST(NeckRegionTest, BlendsTheInheritedBindingByTheRegionWeight) {
  NeckModel h;
  h.neck_core();
  // At z 56.5 the region weight is 0.5. The point also stretches the box of bone 7 downwards, but
  // the spine at z 40 stays outside, so the neck is still alone in it.
  const auto half = h.add(at(0, 0, 56.5f), {7, 0, 0, 0}, {255, 0, 0, 0}, {{kSpine, 255}});
  ASSERT_TRUE(h.run(neck_region_from_da));
  // 127.5 from the donor's bone and 127.5 inherited, each rounded up; the first weight gives
  // back the excess so that the list sums to 255.
  EXPECT_EQ(h.model.binding[half], (InfluenceList{{kSpine, 127}, {kNeck, 128}}));
  EXPECT_EQ(h.model.report,
            (Report{"  Halsgebiet aus DAs eigener Bindung uebernommen: 3 Punkte ganz, 1 am Rand gemischt, bei x "
                    "-1.0..1.0, y -1.0..1.0, z 56.5..63.0 [Nr7->B Neck]"}));
}

TEST(ChinFollowsJawTest, MovesNeckAndTrunkWeightToTheJawFrom095OfTheDonorWeightOnJawBones) {
  struct Case {
    std::uint8_t on_jaw;
    bool moved;
  };
  for (const Case c : {Case{94, false}, Case{95, true}}) {
    SCOPED_TRACE(static_cast<int>(c.on_jaw));
    NeckModel h;
    const InfluenceList binding{{kNeck, 100}, {kJaw, 60}, {kSpine, 50}, {kHead, 45}};
    // Bone 12 is mapped to the jaw and bone 7 to the neck, so the first weight over 100 is
    // directly the share that is held against 0.95.
    const auto chin = h.add(at(0, -5, 64), {12, 7, 0, 0}, {c.on_jaw, static_cast<std::uint8_t>(100 - c.on_jaw), 0, 0},
                            binding);
    h.model.template_lip_bindings[chin] = InfluenceList{{kNeck, 255}};
    // Set by hand in place of a take-over, so the chin step is tested without the mapping passes.
    h.model.neck_region_mapping = std::map<std::uint8_t, std::uint8_t>{{7, kNeck}, {12, kJaw}};
    ASSERT_TRUE(h.run(chin_follows_jaw));
    // The mapping is used up in both cases, also when no point was changed.
    EXPECT_FALSE(h.model.neck_region_mapping);
    if (!c.moved) {
      EXPECT_EQ(h.model.binding[chin], binding);
      EXPECT_EQ(h.model.template_lip_bindings[chin], (InfluenceList{{kNeck, 255}}));
      EXPECT_TRUE(h.model.report.empty());
      continue;
    }
    // Neck 100 and spine 50 join the 60 of the jaw to make 210, and the head keeps its 45 because
    // it is not a neck or trunk bone.
    EXPECT_EQ(h.model.binding[chin], (InfluenceList{{kJaw, 210}, {kHead, 45}}));
    EXPECT_EQ(h.model.template_lip_bindings[chin], (InfluenceList{{kJaw, 255}}));
    // The binding moved 150 and the lip binding 255; the larger one counts, so the mean is 255 /
    // 255 = 100 %.
    EXPECT_EQ(h.model.report,
              (Report{"  Kinn folgt dem Kiefer: 1 Punkte (DA starr am Mundboden) von Hals/Rumpf befreit, im Mittel 100 % "
                      "umgehaengt, bei x 0.0..0.0, y -5.0..-5.0, z 64.0..64.0"}));
  }
}

TEST(ChinFollowsJawTest, DoesNothingUnlessTheRegionWasTakenOver) {
  NeckModel h;
  // The mapping is not set in this model, so the step returns before it looks at any donor slot.
  const auto chin = h.add(at(0, -5, 64), {12, 0, 0, 0}, {255, 0, 0, 0}, {{kNeck, 255}});
  ASSERT_TRUE(h.run(chin_follows_jaw));
  EXPECT_EQ(h.model.binding[chin], (InfluenceList{{kNeck, 255}}));
  EXPECT_TRUE(h.model.report.empty());
}

}  // namespace
}  // namespace bs
