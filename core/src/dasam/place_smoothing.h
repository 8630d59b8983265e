#pragma once
// Smoothing the binding place by place, as the weight steps and the rigid pieces do it: in each
// pass every pair of neighbouring places whose relative lists differ by more than the pair
// allows pulls both lists towards each other; every pulled place then moves by the mean of its
// pulls. The passes end when no pair acts. The points of the places that moved take their
// place's list, scaled to their own totals.

#include <cstdint>
#include <span>
#include <vector>

#include "dasam/fit_model.h"
#include "dasam/influence.h"
#include "geometrie/box3.h"

namespace bs {

// Two neighbouring places and the weight step allowed between them.
struct SmoothingPair {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  float allowed = 0.0f;
};

// Runs up to `passes` passes over the pairs in their order and gives per place whether its list
// moved. A pair acts when its step exceeds allowed + 0.0001, pulling each end by
// f = (step - allowed) / step x 0.5 (within 0..0.5) towards the other. Every list a pass reads is
// the one from the pass's start.
std::vector<std::uint8_t> smooth_place_lists(std::vector<WeightShares>& lists, std::span<const SmoothingPair> pairs,
                                             std::uint64_t passes);

// Gives every bound point of a moved place its place's list on the point's own total; counts
// the points rewritten and widens `box` by their positions.
std::uint64_t rewrite_moved_points(FitModel& model, std::span<const std::uint32_t> place_of_point,
                                   std::span<const WeightShares> lists, std::span<const std::uint8_t> moved, Box3& box);

}  // namespace bs
