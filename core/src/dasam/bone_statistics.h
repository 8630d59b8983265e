#pragma once
// How each bone is used over a set of weighted points: how many points it carries, how many of
// them it holds almost alone, where they lie and how far they scatter. The device steps compare
// the target's bones with the donor's this way: a bone that holds its points alone in a tight
// cluster is a rigid part ("taugt").

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "dasam/influence.h"
#include "skelett/skin_vertex.h"

namespace bs {

// One (point, bone) pair with a weight above 0: the bone, its weight, the point's weight total
// and the point's position.
struct BoneContribution {
  std::uint8_t bone = 0;
  std::uint32_t weight = 0;
  std::uint32_t total = 0;
  std::array<float, 3> position{};
};

struct BoneStat {
  std::uint8_t bone = 0;
  std::uint64_t count = 0;  // contributions
  std::uint64_t rigid = 0;  // contributions holding at least 90 % of their point (w * 10 >= total * 9)
  std::array<double, 3> mean{};
  double spread = 0;  // root mean square distance of the contributions from `mean`

  friend bool operator==(const BoneStat&, const BoneStat&) = default;
};

// At least 20 contributions, at least 60 % of them rigid, spread below 8.0.
bool usable(const BoneStat& stat);

// The target source: every vertex with its list; a vertex whose weights sum to 0 gives nothing.
std::vector<BoneContribution> target_contributions(std::span<const SkinVertex> vertices,
                                                   std::span<const InfluenceList> binding);

// The donor source: every point with its own four bone and weight bytes (donor bone numbers);
// a point whose weight bytes sum to 0 gives nothing.
std::vector<BoneContribution> donor_contributions(std::span<const SkinVertex> points);

// The statistics of every bone that occurs, by ascending bone number.
std::vector<BoneStat> bone_statistics(std::span<const BoneContribution> contributions);

}  // namespace bs
