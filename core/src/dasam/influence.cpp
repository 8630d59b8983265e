/*
 * Converts bone weights between integer influence lists, float shares and byte-scaled values, and
 * changes the weight of one bone within a list. Float results become u16 through one rounding and
 * clamping helper, entry by entry, so a rounded list need not add up to the requested scale.
 * Functions taking their input by rvalue reference empty it before returning. The editing part at
 * the end hands freed weight to the bones that remain, or falls back on a second list when none
 * do.
 */
#include "dasam/influence.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "text/debug_text.h"
#include "vektor/round_half_away.h"

namespace bs {

namespace {

// NaN has to be caught first: it fails both range tests and would reach the cast, which is
// undefined for it. Values outside 0 to 65535 are clamped, not wrapped.
template <typename Real>
std::uint16_t quantize(Real x) {
  if (std::isnan(x)) return 0;
  const Real rounded = round_half_away(x);
  if (rounded < Real(0)) return 0;
  if (rounded > Real(65535)) return 65535;
  return static_cast<std::uint16_t>(rounded);
}

// The limit is exclusive, so a weight equal to it is dropped. The survivors are not rescaled to
// make up for what was dropped.
WeightShares shares_above(OrderedWeights&& weights, float limit) {
  WeightShares out;
  for (const auto& [bone, weight] : weights) {
    if (weight > limit) out.push_back({bone, weight});
  }
  weights.clear();
  return out;
}

}  // namespace

std::uint16_t quantize_weight(float x) { return quantize(x); }
std::uint16_t quantize_weight(double x) { return quantize(x); }

// Heaviest first, lower bone number among equals: (3, 50), (1, 50), (7, 90) becomes (7, 90), (1,
// 50), (3, 50).
void sort_canonical(InfluenceList& list) {
  std::stable_sort(list.begin(), list.end(), [](const Influence& a, const Influence& b) {
    if (a.weight != b.weight) return a.weight > b.weight;
    return a.bone < b.bone;
  });
}

// Summed in 32 bits, since several u16 weights together can exceed 65535.
std::uint32_t influence_total(const InfluenceList& list) {
  std::uint32_t total = 0;
  for (const Influence& entry : list) total += entry.weight;
  return total;
}

// Translates the vertex's bone bytes through table. A slot whose bone lies past the table is left
// out along with its weight, so the total can come out lower than the vertex's own.
InfluenceList bone_weights_of_vertex(const SkinVertex& vertex, std::span<const std::uint8_t> table) {
  InfluenceList out;
  for (std::size_t slot = 0; slot < 4; ++slot) {
    const std::uint8_t weight = vertex.weights[slot];
    const std::uint8_t bone = vertex.bones[slot];
    if (weight != 0 && bone < table.size()) out.push_back({table[bone], weight});
  }
  return out;
}

// Covers slots first_slot up to but not including end_slot, capped at the four a vertex has. The
// caller supplies total, which must not be 0 if a slot in the range carries weight. Weights 200
// and 55 with total 255 give about 0.784 and 0.216.
WeightShares normalized_influences(const SkinVertex& vertex, std::size_t first_slot, std::size_t end_slot,
                                   std::uint32_t total) {
  WeightShares out;
  for (std::size_t slot = first_slot; slot < std::min<std::size_t>(end_slot, 4); ++slot) {
    if (vertex.weights[slot] == 0) continue;
    out.push_back({vertex.bones[slot], static_cast<float>(vertex.weights[slot]) / static_cast<float>(total)});
  }
  return out;
}

WeightShares weights_above_tiny(OrderedWeights&& weights) { return shares_above(std::move(weights), 0.0001f); }

WeightShares weights_above_small(OrderedWeights&& weights) { return shares_above(std::move(weights), 0.004f); }

WeightShares drain_relative_weights(OrderedWeights&& weights, float total) {
  WeightShares out;
  out.reserve(weights.size());
  for (const auto& [bone, weight] : weights) out.push_back({bone, weight / total});
  weights.clear();
  return out;
}

// Keeps entries that round to 0, so the output has as many entries as the input, in the
// container's iteration order.
InfluenceList quantize_weights_u16(HashedWeights&& weights) {
  InfluenceList out;
  out.reserve(weights.size());
  for (const auto& [bone, weight] : weights) out.push_back({bone, quantize_weight(weight)});
  weights.clear();
  return out;
}

InfluenceList quantize_scaled_weights_u16(HashedWeights&& weights, float scale) {
  InfluenceList out;
  out.reserve(weights.size());
  for (const auto& [bone, weight] : weights) out.push_back({bone, quantize_weight(weight * scale)});
  weights.clear();
  return out;
}

InfluenceList quantize_ordered_weights_u16(OrderedWeights64&& weights) {
  InfluenceList out;
  for (const auto& [bone, weight] : weights) {
    const std::uint16_t q = quantize_weight(weight);
    // Unlike the two hashed versions, entries that round to 0 are left out: 0.4 disappears.
    if (q != 0) out.push_back({bone, q});
  }
  weights.clear();
  return out;
}

WeightShares relative_u16_weights(const InfluenceList& list, float total) {
  WeightShares out;
  out.reserve(list.size());
  for (const Influence& entry : list) out.push_back({entry.bone, static_cast<float>(entry.weight) / total});
  return out;
}

std::vector<WeightShares> relative_influence_lists(std::span<const InfluenceList> lists) {
  std::vector<WeightShares> out;
  out.reserve(lists.size());
  for (const InfluenceList& list : lists) {
    float total = 0;
    for (const Influence& entry : list) total += static_cast<float>(entry.weight);
    // A list without weight yields an empty entry instead of a division by 0, so output positions
    // still match input positions.
    out.push_back(total > 0 ? relative_u16_weights(list, total) : WeightShares{});
  }
  return out;
}

InfluenceList quantize_relative_weights_u16(WeightShares&& shares, std::uint32_t scale, float total) {
  InfluenceList out;
  for (const WeightShare& entry : shares) {
    // Divides before scaling; swapping the two float operations could change the last bit and with
    // it a rounding. Scale 255, share 0.5 and total 2 give 63.75, stored as 64.
    const std::uint16_t q = quantize_weight(static_cast<float>(scale) * (entry.share / total));
    if (q != 0) out.push_back({entry.bone, q});
  }
  shares.clear();
  return out;
}

InfluenceList quantize_scaled_influences_u16(const WeightShares& shares, std::uint32_t scale) {
  InfluenceList out;
  for (const WeightShare& entry : shares) {
    const std::uint16_t q = quantize_weight(static_cast<float>(scale) * entry.share);
    if (q != 0) out.push_back({entry.bone, q});
  }
  return out;
}

// Splits each scaled share into whole part and remainder instead of rounding it: scale 255, share
// 0.5 and total 2 give 63 and 0.75. Entries with whole part 0 are kept, so records line up with
// the shares.
std::vector<RemainderRecord> weight_floor_and_remainder(const WeightShares& shares, std::uint32_t scale, float total) {
  std::vector<RemainderRecord> out;
  out.reserve(shares.size());
  for (const WeightShare& entry : shares) {
    const float x = static_cast<float>(scale) * (entry.share / total);
    const float whole = std::floor(x);
    // Stays 0 for NaN and negative values, which must not reach the cast to an unsigned type.
    std::uint32_t floor_part = 0;
    // 4294967296 is exact as a float; every float below it fits the u32 range.
    if (whole >= 4294967296.0f) {
      floor_part = std::numeric_limits<std::uint32_t>::max();
    } else if (whole > 0) {
      floor_part = static_cast<std::uint32_t>(whole);
    }
    out.push_back({floor_part, entry.bone, x - whole});
  }
  return out;
}

InfluenceList weights_to_byte_scale(std::span<const BoneWeight32> weights, std::uint32_t total) {
  InfluenceList out;
  out.reserve(weights.size());
  for (const BoneWeight32& entry : weights) {
    // The 64-bit product keeps weight * 255 from overflowing, and the division truncates: 1 of 2
    // gives 127, so two halves add up to 254. total must not be 0. For a weight no larger than
    // total the result is at most 255 and the mask changes nothing.
    const std::uint64_t scaled = std::uint64_t{entry.weight} * 255 / total;
    out.push_back({entry.bone, static_cast<std::uint16_t>(scaled & 0xFFFF)});
  }
  return out;
}

std::vector<BoneWeight32> weights_in_bone_set(const InfluenceList& list, std::span<const std::uint8_t> bones) {
  std::vector<BoneWeight32> out;
  for (const Influence& entry : list) {
    if (entry.weight != 0 && std::find(bones.begin(), bones.end(), entry.bone) != bones.end()) {
      out.push_back({entry.bone, entry.weight});
    }
  }
  return out;
}

InfluenceList influences_from_u32_weights(std::span<const std::pair<std::uint32_t, std::uint8_t>> weights) {
  InfluenceList out;
  // The pairs hold the weight first, while an influence holds the bone first.
  for (const auto& [weight, bone] : weights) {
    if (weight != 0) out.push_back({bone, static_cast<std::uint16_t>(weight & 0xFFFF)});
  }
  return out;
}

// The new number is the bone's first position in palette: with palette 4, 9, 12, bone 9 becomes 1.
// Bones not in the palette are dropped and their weight is not passed on.
InfluenceList renumber_influence_bones(const InfluenceList& list, std::span<const std::uint8_t> palette) {
  InfluenceList out;
  for (const Influence& entry : list) {
    const auto found = std::find(palette.begin(), palette.end(), entry.bone);
    if (found != palette.end()) out.push_back({static_cast<std::uint8_t>(found - palette.begin()), entry.weight});
  }
  return out;
}

InfluenceList renumber_influence_bones_by_table(const InfluenceList& list,
                                                std::span<const std::vector<std::uint8_t>> palettes,
                                                std::size_t palette_number) {
  // palette_number is not range-checked, so it must be below palettes.size().
  return renumber_influence_bones(list, palettes[palette_number]);
}

namespace {

// Takes out every entry of the bone, duplicates included, and sums their weight in the same pass.
// What remains of the list receives that sum; if nothing remains, the fallback or bone 0 steps in.
void remove_bone(InfluenceList& list, std::uint8_t bone, const InfluenceList* fallback) {
  std::uint32_t removed = 0;
  std::erase_if(list, [&](const Influence& entry) {
    if (entry.bone != bone) return false;
    removed += entry.weight;
    return true;
  });
  if (!list.empty()) {
    add_to_heaviest(list, removed);
    return;
  }
  if (fallback) {
    // The fallback is copied with its own weights; the removed sum is not carried over.
    list = *fallback;
    return;
  }
  // An empty list removed nothing and becomes (0, 0).
  list = {{0, static_cast<std::uint16_t>(std::min<std::uint32_t>(removed, 65535))}};
}

// Gives the bone a fixed weight and scales the others to fill the rest of the old total. For (1,
// 100), (2, 100), (3, 55) with bone 1 set to 50, 205 is left for a former 155: bone 2 gets 132 and
// bone 3 gets 73, again 255 in all.
void set_bone(InfluenceList& list, std::uint8_t bone, std::uint32_t weight, const InfluenceList* fallback) {
  const std::uint32_t total = influence_total(list);
  std::uint32_t own = 0;
  for (const Influence& entry : list) {
    if (entry.bone == bone) own += entry.weight;
  }
  InfluenceList out{{bone, static_cast<std::uint16_t>(std::min<std::uint32_t>(weight, 255))}};
  // From the old total upwards nothing is left for other bones, and the bone stands alone. The
  // test also keeps the unsigned subtraction below from wrapping.
  if (weight < total) {
    const double left = static_cast<double>(total - weight);
    // Some other bone has weight, so the divisor below is above 0.
    if (own < total) {
      const double others = static_cast<double>(total - own);
      for (const Influence& entry : list) {
        if (entry.bone == bone) continue;
        const std::uint16_t q = quantize_weight(static_cast<double>(entry.weight) * left / others);
        if (q != 0) out.push_back({entry.bone, q});
      }
    } else if (fallback) {
      const std::uint32_t fallback_total = influence_total(*fallback);
      // A fallback without weight would divide by 0. With 1 instead, its zero weights give 0 and
      // add no entry.
      const double divisor = fallback_total == 0 ? 1.0 : static_cast<double>(fallback_total);
      for (const Influence& entry : *fallback) {
        const std::uint16_t q = quantize_weight(static_cast<double>(entry.weight) * left / divisor);
        if (q != 0) out.push_back({entry.bone, q});
      }
    }
    sort_canonical(out);
  }
  std::erase_if(out, [](const Influence& entry) { return entry.weight == 0; });
  list = std::move(out);
}

}  // namespace

// The list must not be empty, because the heaviest entry is written unconditionally; remove_bone
// and head_chain test for that first.
void add_to_heaviest(InfluenceList& list, std::uint32_t weight) {
  auto heaviest = list.begin();
  for (auto it = list.begin(); it != list.end(); ++it) {
    // With >= the last of several equally heavy entries wins, so the list's order decides who gets
    // the weight.
    if (it->weight >= heaviest->weight) heaviest = it;
  }
  // Capped at 255, and the excess is lost: 200 plus 100 stays at 255.
  heaviest->weight = static_cast<std::uint16_t>(std::min<std::uint32_t>(heaviest->weight + weight, 255));
}

// Weight 0 removes the bone; any other value sets it to that weight, even if the list did not hold
// it before. The fallback matters just when no other bone can take up the freed weight.
void drop_bone_influence(InfluenceList& list, std::uint8_t bone, std::uint32_t weight,
                         const InfluenceList* fallback) {
  if (weight == 0) {
    remove_bone(list, bone, fallback);
  } else {
    set_bone(list, bone, weight, fallback);
  }
}

std::string influence_list_debug(const InfluenceList& list) {
  std::vector<std::string> items;
  items.reserve(list.size());
  // fmt prints the u8 bone as a number, not as a character.
  for (const Influence& entry : list) items.push_back(fmt::format("({}, {})", entry.bone, entry.weight));
  return debug_list(items);
}

}  // namespace bs
