#pragma once
// The binding of one point as every step of the outfit fitting handles it: a list of (bone,
// weight) influences, and the conversions between such lists, weight shares and per-bone weight
// maps. All steps round, clamp, drop and order weights through these few operations, so that a
// weight means the same thing wherever it is made.
//
// Weights are on the scale of a skin vertex's weight bytes (a fully bound point sums to about
// 255); operations that scale may make more, up to 65,535.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "skelett/skin_vertex.h"

namespace bs {

// One bone's share of a point's binding. The bone is a target skeleton bone number, or a
// position in a section's bone palette after `renumber_influence_bones`.
struct Influence {
  std::uint8_t bone = 0;
  std::uint16_t weight = 0;

  friend bool operator==(const Influence&, const Influence&) = default;
};

// An empty list means the point has no binding. The order is the one the making operation states.
using InfluenceList = std::vector<Influence>;

// A bone's part of a total, usually so that the shares of a list sum to 1.
struct WeightShare {
  std::uint8_t bone = 0;
  float share = 0;

  friend bool operator==(const WeightShare&, const WeightShare&) = default;
};
using WeightShares = std::vector<WeightShare>;

// Accumulated weight per bone: ordered maps iterate by ascending bone, hashed maps in no
// particular order (an operation on one gives its entries in that order; callers that need an
// order sort the result).
using OrderedWeights = std::map<std::uint8_t, float>;
using OrderedWeights64 = std::map<std::uint8_t, double>;
using HashedWeights = std::unordered_map<std::uint8_t, float>;

// A bone with a whole-number weight wider than an influence's.
struct BoneWeight32 {
  std::uint8_t bone = 0;
  std::uint32_t weight = 0;

  friend bool operator==(const BoneWeight32&, const BoneWeight32&) = default;
};

// One share split for largest-remainder rounding: its whole part and what is left over.
struct RemainderRecord {
  std::uint32_t floor_part = 0;
  std::uint8_t bone = 0;
  float remainder = 0;

  friend bool operator==(const RemainderRecord&, const RemainderRecord&) = default;
};

// q(x): the nearest integer, halves away from zero, clamped to 0..65,535; NaN gives 0.
std::uint16_t quantize_weight(float x);
std::uint16_t quantize_weight(double x);

// Sorts by weight descending, equal weights by bone ascending (the order the steps store).
void sort_canonical(InfluenceList& list);

// The sum of the list's weights.
std::uint32_t influence_total(const InfluenceList& list);

// ---- From a skin vertex

// The four slots in slot order; a slot counts when its weight is not 0 and its bone byte names
// an entry of `table`, and gives (table[bone byte], weight).
InfluenceList bone_weights_of_vertex(const SkinVertex& vertex, std::span<const std::uint8_t> table);

// For the slots first_slot..end_slot-1 (within 0..4) whose weight is not 0: (bone byte,
// weight / total), the bone byte taken as it is.
WeightShares normalized_influences(const SkinVertex& vertex, std::size_t first_slot, std::size_t end_slot,
                                   std::uint32_t total);

// ---- From weight maps (each consumes its map)

// Entries above 0.0001, ascending bone.
WeightShares weights_above_tiny(OrderedWeights&& weights);
// Entries above 0.004, ascending bone.
WeightShares weights_above_small(OrderedWeights&& weights);
// Every entry as (bone, weight / total), ascending bone.
WeightShares drain_relative_weights(OrderedWeights&& weights, float total);
// Every entry as (bone, q(weight)) in the map's order; zero results are kept.
InfluenceList quantize_weights_u16(HashedWeights&& weights);
// Every entry as (bone, q(weight * scale)) in the map's order; zero results are kept.
InfluenceList quantize_scaled_weights_u16(HashedWeights&& weights, float scale);
// (bone, q(weight)) in double, ascending bone; zero results are dropped.
InfluenceList quantize_ordered_weights_u16(OrderedWeights64&& weights);

// ---- From lists (input order kept)

// (bone, weight / total) for every entry.
WeightShares relative_u16_weights(const InfluenceList& list, float total);
// Per list its shares of its own total; a list whose total is not above 0 gives an empty list.
std::vector<WeightShares> relative_influence_lists(std::span<const InfluenceList> lists);
// (bone, q(scale * (share / total))), the division first; zero results dropped.
InfluenceList quantize_relative_weights_u16(WeightShares&& shares, std::uint32_t scale, float total);
// (bone, q(scale * share)); zero results dropped.
InfluenceList quantize_scaled_influences_u16(const WeightShares& shares, std::uint32_t scale);
// x = scale * (share / total) split into floor(x) (saturated to the u32 range) and x - floor(x).
std::vector<RemainderRecord> weight_floor_and_remainder(const WeightShares& shares, std::uint32_t scale, float total);
// (bone, weight * 255 / total) in integers, truncated, kept to its low 16 bits. `total` is not 0.
InfluenceList weights_to_byte_scale(std::span<const BoneWeight32> weights, std::uint32_t total);
// The entries with a weight above 0 whose bone is in `bones`.
std::vector<BoneWeight32> weights_in_bone_set(const InfluenceList& list, std::span<const std::uint8_t> bones);
// (weight, bone) pairs with a weight above 0 as (bone, low 16 bits of the weight).
InfluenceList influences_from_u32_weights(std::span<const std::pair<std::uint32_t, std::uint8_t>> weights);
// Each bone replaced by the position of its first occurrence in `palette`; bones the palette
// lacks are dropped.
InfluenceList renumber_influence_bones(const InfluenceList& list, std::span<const std::uint8_t> palette);
// The same with palette `palette_number` of `palettes`, which must exist.
InfluenceList renumber_influence_bones_by_table(const InfluenceList& list,
                                                std::span<const std::vector<std::uint8_t>> palettes,
                                                std::size_t palette_number);

// ---- Edit in place

// Adds `weight` to the heaviest entry (the last of equal heaviest), at most 255. The list is not
// empty.
void add_to_heaviest(InfluenceList& list, std::uint32_t weight);

// With weight 0: removes `bone` and gives its weight to the heaviest remaining entry (the last
// of equal heaviest), at most 255; a list left empty becomes the fallback, or (0, removed
// weight). With a weight above 0: sets `bone` to min(weight, 255) and scales the other bones
// (or, when only `bone` carried weight, the fallback's) into what is left of the old total,
// sorted canonically.
void drop_bone_influence(InfluenceList& list, std::uint8_t bone, std::uint32_t weight,
                         const InfluenceList* fallback);

// The list's debug form, such as [(12, 200), (7, 55)].
std::string influence_list_debug(const InfluenceList& list);

}  // namespace bs
