/*
 * Pins the influence operations to small inputs whose results can be worked out by hand, from
 * quantising single numbers through the in-place edits to the conversions between vertices, maps,
 * lists and palettes. Lists are compared whole, so the order of the entries is tested along with
 * their values; results made from hashed maps are first brought into bone order. Shares are
 * compared with exact float equality, which holds because the quotients round to the same floats
 * as the expected literals. The tests share no state.
 */
#include "dasam/influence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace bs {
namespace {

// A hashed map's iteration order differs between standard libraries, so its results need a fixed
// order before they can be compared. The map holds each bone once, which leaves no ties for the
// unstable sort.
InfluenceList sorted_by_bone(InfluenceList list) {
  std::sort(list.begin(), list.end(), [](const Influence& a, const Influence& b) { return a.bone < b.bone; });
  return list;
}

TEST(InfluenceTest, QuantisationRoundsHalvesAwayAndClamps) {
  struct Case {
    double x;
    std::uint16_t q;
  };
  // The largest float under 0.5. Adding 0.5 to it in float gives exactly 1, so rounding by adding
  // a half and truncating would yield 1 instead of 0.
  const float below_half = std::nextafter(0.5f, 0.0f);
  const Case cases[] = {
      {2.5, 3},         {-0.4, 0},      {-0.5, 0},       {-7.0, 0},      {70000.0, 65535}, {65535.4, 65535},
      {65535.5, 65535}, {0.5, 1},       {below_half, 0}, {254.49, 254},  {254.5, 255},
      {std::numeric_limits<double>::quiet_NaN(), 0},     {std::numeric_limits<double>::infinity(), 65535},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quantize_weight(c.x), c.q) << c.x;
    // The float overload must agree: the cast leaves 254.49 below its half, and `below_half` is a
    // float to begin with.
    EXPECT_EQ(quantize_weight(static_cast<float>(c.x)), c.q) << c.x;
  }
}

TEST(InfluenceTest, DropBoneInfluenceGoldenTable) {
  const InfluenceList fallback{{3, 100}, {4, 50}};
  struct Case {
    const char* name;
    InfluenceList list;
    std::uint8_t bone;
    std::uint32_t weight;
    const InfluenceList* fallback;
    InfluenceList expected;
  };
  // Removal leaves the other entries where they stood, while setting a weight sorts the result.
  // For the absent bone, 255 - 55 = 200 is shared by 255: 200 * 200 / 255 = 156.9 gives 157 and 55
  // * 200 / 255 = 43.1 gives 43. Above 255 the stored weight is capped, but the rest is counted
  // from the full 300: 510 - 300 = 210.
  const Case cases[] = {
      // The last of the equal heaviest entries takes the removed weight.
      {"remove, last heaviest takes it", {{5, 200}, {7, 30}, {9, 30}}, 5, 0, nullptr, {{7, 30}, {9, 230}}},
      {"remove, capped at 255", {{5, 200}, {7, 100}}, 5, 0, nullptr, {{7, 255}}},
      {"remove duplicates of the bone", {{5, 20}, {7, 100}, {5, 30}}, 5, 0, nullptr, {{7, 150}}},
      {"remove the only bone", {{5, 255}}, 5, 0, nullptr, {{0, 255}}},
      {"remove the only bone, fallback", {{5, 255}}, 5, 0, &fallback, fallback},
      {"remove from empty", {}, 5, 0, nullptr, {{0, 0}}},
      {"remove from empty, fallback", {}, 5, 0, &fallback, fallback},
      {"remove an absent bone", {{7, 30}, {9, 200}}, 5, 0, nullptr, {{7, 30}, {9, 200}}},
      // S = 255, T = 55: the others share 155 by 100 / 200 each, 77.5 rounds to 78.
      {"set, others rescaled", {{5, 55}, {7, 100}, {9, 100}}, 5, 100, nullptr, {{5, 100}, {7, 78}, {9, 78}}},
      {"set an absent bone", {{7, 200}, {9, 55}}, 5, 55, nullptr, {{7, 157}, {5, 55}, {9, 43}}},
      {"set at the total", {{5, 55}, {7, 200}}, 5, 255, nullptr, {{5, 255}}},
      {"set above 255", {{5, 255}, {7, 255}}, 5, 300, nullptr, {{5, 255}, {7, 210}}},
      {"set, only the bone carried, no fallback", {{5, 255}}, 5, 100, nullptr, {{5, 100}}},
      // F = 150: 100 * 155 / 150 = 103.33, 50 * 155 / 150 = 51.67.
      {"set, only the bone carried, fallback", {{5, 255}}, 5, 100, &fallback, {{3, 103}, {5, 100}, {4, 52}}},
      // S - W = 1 shared by 55: bone 7 gets 1 / 55 and vanishes, bone 9 gets 54 / 55.
      {"set, rescaled weights that vanish are dropped", {{5, 200}, {7, 1}, {9, 54}}, 5, 254, nullptr, {{5, 254}, {9, 1}}},
  };
  for (const Case& c : cases) {
    // The table is const and the edit happens in place, so each case works on a copy.
    InfluenceList list = c.list;
    drop_bone_influence(list, c.bone, c.weight, c.fallback);
    EXPECT_EQ(list, c.expected) << c.name << ": " << influence_list_debug(list);
  }
}

TEST(InfluenceTest, SetWithFallbackOfZeroTotalDividesByOne) {
  // Both fallback weights are 0, so neither bone can take any of the 155 that bone 5 gives up.
  // They vanish, and the list sums to 100 instead of 255.
  const InfluenceList zero_fallback{{3, 0}, {4, 0}};
  InfluenceList list{{5, 255}};
  drop_bone_influence(list, 5, 100, &zero_fallback);
  EXPECT_EQ(list, (InfluenceList{{5, 100}}));
}

TEST(InfluenceTest, VertexConversionsSkipEmptySlotsAndUnknownBones) {
  SkinVertex vertex;
  vertex.bones = {1, 0, 7, 2};
  vertex.weights = {100, 0, 55, 100};
  const std::uint8_t table[] = {10, 11, 12};
  // Slot 1 has no weight and slot 2 names bone byte 7, beyond the table.
  EXPECT_EQ(bone_weights_of_vertex(vertex, table), (InfluenceList{{11, 100}, {12, 100}}));
  // No table is consulted here, so bone byte 7 stays: 55 / 200 = 0.275 and 100 / 200 = 0.5.
  EXPECT_EQ(normalized_influences(vertex, 1, 4, 200), (WeightShares{{7, 0.275f}, {2, 0.5f}}));
  EXPECT_EQ(normalized_influences(vertex, 0, 1, 100), (WeightShares{{1, 1.0f}}));
}

TEST(InfluenceTest, WeightMapsKeepOrDropZerosAsEachOperationSays) {
  // The bounds are exclusive: an entry of exactly 0.0001f or 0.004f is dropped.
  EXPECT_EQ(weights_above_tiny({{4, 0.0001f}, {1, 0.5f}, {2, 0.00011f}}), (WeightShares{{1, 0.5f}, {2, 0.00011f}}));
  EXPECT_EQ(weights_above_small({{4, 0.004f}, {1, 0.0041f}, {3, -1.0f}}), (WeightShares{{1, 0.0041f}}));
  EXPECT_EQ(drain_relative_weights({{9, 1.0f}, {2, 3.0f}}, 4.0f), (WeightShares{{2, 0.75f}, {9, 0.25f}}));

  // The hashed forms keep a zero result; the ordered one drops it and computes in double.
  EXPECT_EQ(sorted_by_bone(quantize_weights_u16({{3, 0.4f}, {1, 2.5f}, {2, std::nanf("")}})),
            (InfluenceList{{1, 3}, {2, 0}, {3, 0}}));
  // 0.5 * 255 = 127.5 rounds up to 128; 0.001 * 255 = 0.255 becomes a kept 0.
  EXPECT_EQ(sorted_by_bone(quantize_scaled_weights_u16({{3, 0.001f}, {1, 0.5f}}, 255.0f)),
            (InfluenceList{{1, 128}, {3, 0}}));
  EXPECT_EQ(quantize_ordered_weights_u16({{9, 0.49}, {4, 127.5}, {2, 70000.0}}), (InfluenceList{{2, 65535}, {4, 128}}));
}

TEST(InfluenceTest, SharesOfListsAndTheirQuantisation) {
  const InfluenceList lists[] = {{{3, 0}, {4, 0}}, {{7, 51}, {2, 204}}, {}};
  const std::vector<WeightShares> shares = relative_influence_lists(lists);
  ASSERT_EQ(shares.size(), 3u);
  EXPECT_TRUE(shares[0].empty());  // all-zero weights give no NaN shares
  EXPECT_EQ(shares[1], (WeightShares{{7, 0.2f}, {2, 0.8f}}));
  EXPECT_TRUE(shares[2].empty());

  EXPECT_EQ(relative_u16_weights({{1, 10}, {2, 30}}, 40.0f), (WeightShares{{1, 0.25f}, {2, 0.75f}}));
  // 255 * (0.001 / 1) = 0.255 quantises to 0 and is dropped.
  EXPECT_EQ(quantize_relative_weights_u16({{1, 0.5f}, {2, 0.001f}, {3, 1.5f}}, 255, 2.0f),
            (InfluenceList{{1, 64}, {3, 191}}));
  EXPECT_EQ(quantize_scaled_influences_u16({{1, 0.5f}, {2, 0.001f}, {3, std::nanf("")}}, 255), (InfluenceList{{1, 128}}));
}

TEST(InfluenceTest, FloorAndRemainderSaturate) {
  const std::vector<RemainderRecord> records =
      weight_floor_and_remainder({{1, 0.5f}, {2, -0.5f}, {3, 1e30f}}, 255, 1.0f);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], (RemainderRecord{127, 1, 0.5f}));
  EXPECT_EQ(records[1].floor_part, 0u);  // negative saturates to 0
  // The remainder comes from the floor before saturation: -127.5 - (-128) = 0.5.
  EXPECT_EQ(records[1].remainder, 0.5f);
  EXPECT_EQ(records[2].floor_part, 4294967295u);
}

TEST(InfluenceTest, IntegerWeightsAndBoneSets) {
  const BoneWeight32 weights[] = {{1, 1}, {2, 2}, {3, 1000000}};
  // 1 * 255 / 3 = 85, 2 * 255 / 3 = 170, 1000000 * 255 / 3 = 85000000 keeps its low 16 bits.
  EXPECT_EQ(weights_to_byte_scale(weights, 3), (InfluenceList{{1, 85}, {2, 170}, {3, 85000000 & 0xFFFF}}));

  const std::uint8_t set[] = {4, 9};
  // The result follows the list's order, not the set's, so bone 9 comes before bone 4.
  EXPECT_EQ(weights_in_bone_set({{9, 10}, {5, 20}, {4, 0}, {4, 7}}, set), (std::vector<BoneWeight32>{{9, 10}, {4, 7}}));

  const std::pair<std::uint32_t, std::uint8_t> wide[] = {{0, 1}, {70000, 2}, {5, 3}};
  EXPECT_EQ(influences_from_u32_weights(wide), (InfluenceList{{2, 70000 & 0xFFFF}, {3, 5}}));
}

TEST(InfluenceTest, RenumberingTakesTheFirstPaletteSlot) {
  const std::uint8_t palette[] = {20, 7, 20, 3};
  // Bone 20 takes position 0, not 2. Bone 8 is missing from the palette and its weight of 50 is
  // lost, not shared out.
  EXPECT_EQ(renumber_influence_bones({{20, 100}, {8, 50}, {3, 105}}, palette), (InfluenceList{{0, 100}, {3, 105}}));
  const std::vector<std::uint8_t> palettes[] = {{1}, {3, 20}};
  EXPECT_EQ(renumber_influence_bones_by_table({{20, 100}, {3, 155}}, palettes, 1), (InfluenceList{{1, 100}, {0, 155}}));
}

TEST(InfluenceTest, CanonicalOrderAndDebugForm) {
  InfluenceList list{{9, 30}, {2, 200}, {7, 30}, {1, 0}};
  sort_canonical(list);
  EXPECT_EQ(list, (InfluenceList{{2, 200}, {7, 30}, {9, 30}, {1, 0}}));
  EXPECT_EQ(influence_list_debug(list), "[(2, 200), (7, 30), (9, 30), (1, 0)]");
  EXPECT_EQ(influence_list_debug({}), "[]");
}

}  // namespace
}  // namespace bs
