/*
 * Merges the bone influences of two vertices. Slots of both are gathered into one entry per bone,
 * ordered by weight, cut to four and rescaled to bytes, and the resulting pairs are derived last
 * from the final weights. The order matters: cutting before the total is taken spreads the dropped
 * weight over the bones that stay.
 */
#include "skelett/weight_merge.h"

#include <algorithm>

namespace bs {

namespace {

constexpr std::size_t kSlots = 4;
constexpr std::uint8_t kUnknownBone = 255;
constexpr std::uint32_t kWeightSum = 255;

void add_slots(std::vector<MergeEntry>& entries, const SkinVertex& vertex, std::span<const std::uint8_t> palette) {
  for (std::size_t slot = 0; slot < kSlots; ++slot) {
    const std::uint8_t weight = vertex.weights[slot];
    if (weight == 0) continue;
    const std::uint8_t value = vertex.bones[slot];
    // Every slot value beyond the palette gets the same number, so such slots add up in one entry
    // that keeps the first value met.
    const std::uint8_t bone = value < palette.size() ? palette[value] : kUnknownBone;
    auto same = std::find_if(entries.begin(), entries.end(), [bone](const MergeEntry& e) { return e.bone == bone; });
    if (same != entries.end()) {
      same->sum += weight;
    } else {
      entries.push_back({bone, value, weight});
    }
  }
}

}  // namespace

std::vector<std::pair<std::uint8_t, std::uint8_t>> vertex_influence_pairs(std::span<const MergeEntry> kept,
                                                                          std::span<const std::uint8_t> weights) {
  std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;
  for (std::size_t k = 0; k < kept.size() && k < weights.size(); ++k) {
    if (weights[k] != 0) pairs.emplace_back(kept[k].bone, weights[k]);
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

MergedWeights merge_skin_weights(const SkinVertex& a, const SkinVertex& b, std::span<const std::uint8_t> palette) {
  std::vector<MergeEntry> entries;
  add_slots(entries, a, palette);
  add_slots(entries, b, palette);
  MergedWeights merged;
  // Without weight there is no total to divide by, so a's slots are returned and the pairs stay
  // empty.
  if (entries.empty()) {
    merged.bones = a.bones;
    merged.weights = a.weights;
    return merged;
  }
  // Bone numbers are unique among the entries, so the tie rule makes the order, and with it the
  // cut to four, fully determined.
  std::sort(entries.begin(), entries.end(), [](const MergeEntry& l, const MergeEntry& r) {
    return l.sum != r.sum ? l.sum > r.sum : l.bone < r.bone;
  });
  if (entries.size() > kSlots) entries.resize(kSlots);

  std::uint32_t total = 0;
  for (const MergeEntry& e : entries) total += e.sum;
  std::uint32_t others = 0;
  for (std::size_t k = 1; k < entries.size(); ++k) {
    // For sums 310 and 200 the total is 510: the second gets 200 * 255 / 510 = 100 and the
    // heaviest the remaining 155. At most eight slots of 255 add up, so the product fits easily in
    // 32 bits.
    merged.weights[k] = static_cast<std::uint8_t>(entries[k].sum * kWeightSum / total);
    others += merged.weights[k];
  }
  merged.weights[0] = static_cast<std::uint8_t>(kWeightSum - others);
  // The vertex stores palette slots, not bone numbers, hence the slot value here while the pairs
  // carry the bone.
  for (std::size_t k = 0; k < entries.size(); ++k) merged.bones[k] = entries[k].slot;
  merged.pairs = vertex_influence_pairs(entries, merged.weights);
  return merged;
}

}  // namespace bs
