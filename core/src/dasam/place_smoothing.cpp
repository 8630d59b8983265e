#include "dasam/place_smoothing.h"

#include <algorithm>

namespace bs {

namespace {

constexpr float kSmallestShare = 0.0001f;

}  // namespace

void pull_towards(PlaceCorrection& own, const WeightShares& own_list, const WeightShares& other, float f) {
  for (const WeightShare& entry : other) own.pull[entry.bone] += f * entry.share;
  for (const WeightShare& entry : own_list) own.pull[entry.bone] -= f * entry.share;
  own.count += 1.0f;
}

std::optional<WeightShares> corrected_shares(const WeightShares& list, const PlaceCorrection& correction) {
  OrderedWeights shares;
  for (const WeightShare& entry : list) shares[entry.bone] = entry.share;
  for (const auto& [bone, pull] : correction.pull) shares[bone] += pull / correction.count;
  WeightShares kept;
  float sum = 0.0f;
  for (const auto& [bone, share] : shares) {
    if (!(share > kSmallestShare)) continue;
    kept.push_back({bone, share});
    sum += share;
  }
  if (!(sum > 0.0f)) return std::nullopt;
  for (WeightShare& entry : kept) entry.share /= sum;
  // The kept shares come in ascending bone order, so a stable sort leaves ties by bone.
  std::stable_sort(kept.begin(), kept.end(), [](const WeightShare& x, const WeightShare& y) { return x.share > y.share; });
  return kept;
}

}  // namespace bs
