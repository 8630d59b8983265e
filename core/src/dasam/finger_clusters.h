#pragma once
// Finding the donor's fingers: the hand is cut by a plane across the arm a little beyond the
// knuckles, the connected pieces of mesh beyond it that reach far enough become finger clusters,
// and each cluster is dealt to one of the skeleton's four fingers by how near its points lie to
// that finger's bone segments. Finger 0 (the thumb) takes at most one cluster, chosen first.

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "dasam/hautblock.h"
#include "vektor/vec3.h"

namespace bs {

// One bone segment of a hand model.
struct FingerSegment {
  Vec3 start;
  std::uint8_t bone = 0;
  Vec3 end;
};

// A position as a key by its exact bits: two points are one place only when bit-identical.
struct PositionKey {
  std::array<std::uint32_t, 3> bits{};

  static PositionKey of(Vec3 p) {
    return {{std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y), std::bit_cast<std::uint32_t>(p.z)}};
  }
  friend bool operator==(const PositionKey&, const PositionKey&) = default;
};

struct PositionKeyHash {
  std::size_t operator()(const PositionKey& key) const {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::uint32_t word : key.bits) h = (h ^ word) * 0x100000001b3ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

using PositionMap = std::unordered_map<PositionKey, std::uint64_t, PositionKeyHash>;

struct FingerClusters {
  std::vector<std::uint64_t> fingers;  // the finger (0 to 3) of each listed cluster
  std::vector<std::string> lines;      // "{} Orte um (x/y/z) -> Finger{}" per listed cluster
  PositionMap finger_of_position;
  PositionMap cluster_of_position;     // position -> the cluster's index in `fingers`
  float threshold = 0;                 // s * x of the chosen cutting plane
};

// The hand model: the palm segment, then per finger j its base (2j + 1) and tip (2j + 2) segment.
inline constexpr std::size_t kHandSegments = 9;

// Keeps, in order, the clusters of at least 6 positions whose top (largest s * x) lies at least
// 0.5 * palm beyond the knuckles and at least 0.15 * palm beyond the cut.
std::vector<std::vector<Vec3>> select_tall_clusters(std::vector<std::vector<Vec3>> clusters, float s, float knuckle,
                                                    float palm, float cut);

// The sum over the points of the smaller distance to finger j's base and tip segments.
float finger_segment_distance_sum(std::span<const Vec3> points, std::span<const FingerSegment> segments,
                                  std::size_t j);

// The fingers of the donor mesh, or nothing when the hand model does not have nine segments or
// no cutting plane leaves at least three finger-like clusters. `positions` holds one position
// per donor point; `knuckle` is abs(x) of the knuckle centre.
std::optional<FingerClusters> assign_finger_clusters(std::span<const Vec3> positions,
                                                     std::span<const HautTriangle> triangles,
                                                     std::span<const FingerSegment> segments, float s, float palm,
                                                     float knuckle);

}  // namespace bs
