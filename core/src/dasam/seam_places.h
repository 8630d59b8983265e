#pragma once
// What the rigid-piece steps hand from one to the next: the places with their rigid and fixed
// flags, their relative lists after the donor's own binding and after the inherited one, the
// seam zone and the pairs of neighbouring places across which the binding is smoothed.

#include <cstdint>
#include <vector>

#include "dasam/influence.h"
#include "dasam/places.h"

namespace bs {

// Two neighbouring places, the lower number first, and the distance of their positions.
struct PlacePair {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  float distance = 0.0f;

  friend bool operator==(const PlacePair&, const PlacePair&) = default;
};

struct SeamPlaces {
  Places places;
  std::vector<std::uint8_t> rigid;            // every point bound to one donor bone (0.95 or more)
  std::vector<std::uint8_t> rigid_donor_bone;  // that bone, read only where rigid
  std::vector<WeightShares> donor_lists;      // the donor's own binding as shares
  std::vector<std::uint8_t> fixed;            // an eyeball point or a point on a goggle bone
  std::vector<std::uint8_t> zone;             // rigid or within the seam rings around one
  std::vector<WeightShares> lists;            // the inherited binding as shares
  std::vector<PlacePair> pairs;               // sorted by (a, b), each once
};

}  // namespace bs
