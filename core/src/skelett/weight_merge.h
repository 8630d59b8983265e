#pragma once
// The combined skinning of a vertex made at the midpoint of an edge: both ends' bone slots
// translated to bone numbers through the section's bone palette, equal bones added, the four
// heaviest kept and their weights scaled to the byte sum 255.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "skelett/skin_vertex.h"

namespace bs {

// One bone met in the slots of either vertex: its bone number (255 for a slot value beyond
// the palette), its slot value as first met, and the sum of its weights.
struct MergeEntry {
  std::uint8_t bone = 0;
  std::uint8_t slot = 0;
  std::uint32_t sum = 0;

  friend bool operator==(const MergeEntry&, const MergeEntry&) = default;
};

struct MergedWeights {
  std::array<std::uint8_t, 4> bones{};    // slot values in the vertex's own palette numbering
  std::array<std::uint8_t, 4> weights{};  // summing to 255, or a's own when neither vertex has weight
  std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;  // (bone, weight), weights not 0, ascending

  friend bool operator==(const MergedWeights&, const MergedWeights&) = default;
};

// The merged slots of a and b; palette entry k is the bone number of slot value k. The heaviest
// kept bone takes what rounding the others down leaves of 255; ties keep the lower bone number.
MergedWeights merge_skin_weights(const SkinVertex& a, const SkinVertex& b, std::span<const std::uint8_t> palette);

// (bone, new weight) of the kept entries whose new weight is not 0, sorted by bone, then weight.
std::vector<std::pair<std::uint8_t, std::uint8_t>> vertex_influence_pairs(std::span<const MergeEntry> kept,
                                                                          std::span<const std::uint8_t> weights);

}  // namespace bs
