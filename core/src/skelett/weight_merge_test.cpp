/*
 * Runs the merge over a table of vertex pairs sharing one palette and compares slots, weights and
 * pairs together, then tests the pair list alone with hand-made entries.
 */
#include "skelett/weight_merge.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

using Slots = std::array<std::uint8_t, 4>;
using Pairs = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

SkinVertex with_slots(Slots bones, Slots weights) {
  SkinVertex v;
  v.bones = bones;
  v.weights = weights;
  return v;
}

TEST(WeightMerge, MergesTwoVerticesIntoFourWeightsSummingTo255) {
  // Twenty entries, so slot values 30 and 40 lie beyond the palette. Slot values 1 to 8 map to
  // distinct bones, which lets a mix-up of slot and bone show.
  std::vector<std::uint8_t> palette(20, 0);
  palette[1] = 5;
  palette[2] = 6;
  palette[3] = 17;
  for (std::uint8_t k = 4; k < 9; ++k) palette[k] = static_cast<std::uint8_t>(k + 20);

  struct Case {
    const char* what;
    SkinVertex a;
    SkinVertex b;
    MergedWeights merged;
  };
  // In the case of five equal bones, bone 28 from slot 8 is dropped and the total becomes 4 * 51 =
  // 204. Each lighter bone gets 51 * 255 / 204 = 63, rounded down, and the first takes 255 - 189 =
  // 66. In the last case slot 9 has weight 0 and must leave no entry; bone 5 sums to 382 and bone
  // 6 to 128, giving 191 and 64.
  const Case cases[] = {
      {"one bone in both", with_slots({3, 0, 0, 0}, {255, 0, 0, 0}), with_slots({3, 0, 0, 0}, {255, 0, 0, 0}),
       {{3, 0, 0, 0}, {255, 0, 0, 0}, {{17, 255}}}},
      {"the heaviest bone takes the rounding loss", with_slots({1, 2, 0, 0}, {200, 55, 0, 0}),
       with_slots({2, 0, 0, 0}, {255, 0, 0, 0}), {{2, 1, 0, 0}, {155, 100, 0, 0}, {{5, 100}, {6, 155}}}},
      {"slot values beyond the palette are one bone 255", with_slots({30, 40, 0, 0}, {100, 100, 0, 0}),
       with_slots({3, 0, 0, 0}, {55, 0, 0, 0}), {{30, 3, 0, 0}, {200, 55, 0, 0}, {{17, 55}, {255, 200}}}},
      {"five equal bones keep the four lowest bone numbers", with_slots({8, 7, 6, 5}, {51, 51, 51, 51}),
       with_slots({4, 0, 0, 0}, {51, 0, 0, 0}),
       {{4, 5, 6, 7}, {66, 63, 63, 63}, {{24, 66}, {25, 63}, {26, 63}, {27, 63}}}},
      {"no weight at all gives a back unchanged", with_slots({1, 2, 3, 4}, {0, 0, 0, 0}),
       with_slots({5, 6, 7, 8}, {0, 0, 0, 0}), {{1, 2, 3, 4}, {0, 0, 0, 0}, {}}},
      {"empty slots are skipped, equal bones from both sides add", with_slots({1, 9, 2, 0}, {128, 0, 127, 0}),
       with_slots({2, 1, 0, 0}, {1, 254, 0, 0}), {{1, 2, 0, 0}, {191, 64, 0, 0}, {{5, 191}, {6, 64}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(merge_skin_weights(c.a, c.b, palette), c.merged) << c.what;
}

TEST(WeightMerge, InfluencePairsLeaveOutZeroWeightsAndSortByBone) {
  // Bone 2 has a sum of 3 but a new weight of 0, so it drops out: the new weight decides, not the
  // sum. Bones 9 and 4 come back in ascending order.
  const std::vector<MergeEntry> kept = {{9, 0, 300}, {2, 1, 3}, {4, 2, 200}};
  const std::vector<std::uint8_t> weights = {150, 0, 105};
  EXPECT_EQ(vertex_influence_pairs(kept, weights), (Pairs{{4, 105}, {9, 150}}));
}

}  // namespace
}  // namespace bs
