#include "dasam/place_smoothing.h"

#include <algorithm>
#include <optional>

#include "dasam/weight_steps.h"

namespace bs {

namespace {

constexpr float kSmallestShare = 0.0001f;
constexpr float kStepSlack = 0.0001f;

// What one pass gathers for a place: the pulls of its acting pairs and their number.
struct PlaceCorrection {
  OrderedWeights pull;
  float count = 0.0f;
};

// Moves `own`'s correction by f towards `other`'s list and away from its own, and counts it.
void pull_towards(PlaceCorrection& own, const WeightShares& own_list, const WeightShares& other, float f) {
  for (const WeightShare& entry : other) own.pull[entry.bone] += f * entry.share;
  for (const WeightShare& entry : own_list) own.pull[entry.bone] -= f * entry.share;
  own.count += 1.0f;
}

// The list moved by the mean correction, shares of 0.0001 or less dropped and the rest scaled
// to sum 1, largest share first (equal shares by bone ascending); nothing when no share is left.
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

}  // namespace

std::vector<std::uint8_t> smooth_place_lists(std::vector<WeightShares>& lists, std::span<const SmoothingPair> pairs,
                                             std::uint64_t passes) {
  std::vector<std::uint8_t> moved(lists.size(), 0);
  std::vector<PlaceCorrection> corrections(lists.size());
  std::vector<std::uint32_t> touched;
  for (std::uint64_t pass = 0; pass < passes; ++pass) {
    for (const SmoothingPair& pair : pairs) {
      const WeightShares& a = lists[pair.a];
      const WeightShares& b = lists[pair.b];
      if (a.empty() || b.empty()) continue;
      const float step = weight_step(a, b);
      if (!(step > pair.allowed + kStepSlack)) continue;
      const float f = std::clamp((step - pair.allowed) / step * 0.5f, 0.0f, 0.5f);
      for (const std::uint32_t place : {pair.a, pair.b}) {
        if (corrections[place].count == 0.0f) touched.push_back(place);
      }
      pull_towards(corrections[pair.a], a, b, f);
      pull_towards(corrections[pair.b], b, a, f);
    }
    // Every list read above is the one from the start of the pass; the corrections apply now.
    if (touched.empty()) break;
    std::sort(touched.begin(), touched.end());
    for (const std::uint32_t place : touched) {
      moved[place] = 1;
      if (auto shifted = corrected_shares(lists[place], corrections[place])) lists[place] = std::move(*shifted);
      corrections[place] = {};
    }
    touched.clear();
  }
  return moved;
}

std::uint64_t rewrite_moved_points(FitModel& model, std::span<const std::uint32_t> place_of_point,
                                   std::span<const WeightShares> lists, std::span<const std::uint8_t> moved, Box3& box) {
  std::uint64_t rewritten = 0;
  for (std::size_t i = 0; i < model.points.size() && i < model.binding.size(); ++i) {
    const std::uint32_t place = place_of_point[i];
    if (!moved[place] || model.binding[i].empty()) continue;
    InfluenceList list = quantize_scaled_influences_u16(lists[place], influence_total(model.binding[i]));
    if (list.empty()) continue;
    sort_canonical(list);
    model.binding[i] = std::move(list);
    ++rewritten;
    box.widen(position_of(model.points[i]));
  }
  return rewritten;
}

}  // namespace bs
