#pragma once
// One smoothing round over neighbouring places, as the weight steps and the rigid pieces use it:
// each acting pair pulls both of its places' relative lists towards each other, and every
// pulled place then moves by the mean of its pulls.

#include <optional>

#include "dasam/influence.h"

namespace bs {

// What one round gathers for a place: the pulls of its acting pairs and their number.
struct PlaceCorrection {
  OrderedWeights pull;
  float count = 0.0f;
};

// Moves `own`'s correction by f towards `other`'s list and away from its own, and counts it.
void pull_towards(PlaceCorrection& own, const WeightShares& own_list, const WeightShares& other, float f);

// The list moved by the mean correction, shares of 0.0001 or less dropped and the rest scaled
// to sum 1, largest share first (equal shares by bone ascending); nothing when no share is left.
std::optional<WeightShares> corrected_shares(const WeightShares& list, const PlaceCorrection& correction);

}  // namespace bs
