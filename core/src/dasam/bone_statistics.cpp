/*
 * Reduces weighted points to one record per bone. target_contributions and donor_contributions
 * bring two ways of storing weights into the same (point, bone) pairs, so that bone_statistics can
 * treat both sources alike. usable then judges a finished record.
 */
#include "dasam/bone_statistics.h"

#include <cmath>

namespace bs {

bool usable(const BoneStat& stat) {
  // The 60 % test stays in whole numbers: with 20 contributions, 12 rigid ones pass (120 >= 120)
  // and 11 do not.
  return stat.count >= 20 && stat.rigid * 10 >= stat.count * 6 && stat.spread < 8.0;
}

std::vector<BoneContribution> target_contributions(std::span<const SkinVertex> vertices,
                                                   std::span<const InfluenceList> binding) {
  std::vector<BoneContribution> out;
  for (std::size_t v = 0; v < vertices.size() && v < binding.size(); ++v) {
    const std::uint32_t total = influence_total(binding[v]);
    if (total == 0) continue;
    const std::array<float, 3> position{vertices[v].x, vertices[v].y, vertices[v].z};
    for (const Influence& e : binding[v]) {
      if (e.weight > 0) out.push_back({e.bone, e.weight, total, position});
    }
  }
  return out;
}

std::vector<BoneContribution> donor_contributions(std::span<const SkinVertex> points) {
  std::vector<BoneContribution> out;
  for (const SkinVertex& p : points) {
    std::uint32_t total = 0;
    for (const std::uint8_t w : p.weights) total += w;
    if (total == 0) continue;
    for (std::size_t s = 0; s < 4; ++s) {
      // A bone named in two weighted slots of one point gives two contributions, each judged on
      // its own weight.
      if (p.weights[s] > 0) out.push_back({p.bones[s], p.weights[s], total, {p.x, p.y, p.z}});
    }
  }
  return out;
}

std::vector<BoneStat> bone_statistics(std::span<const BoneContribution> contributions) {
  std::array<BoneStat, 256> stats{};
  std::array<std::array<double, 3>, 256> sums{};
  for (const BoneContribution& c : contributions) {
    BoneStat& s = stats[c.bone];
    ++s.count;
    // Widened to 64 bits so that the products cannot overflow. Of a total of 255, weight 230 is
    // rigid (2300 >= 2295) and 229 is not (2290).
    if (static_cast<std::uint64_t>(c.weight) * 10 >= static_cast<std::uint64_t>(c.total) * 9) ++s.rigid;
    for (int k = 0; k < 3; ++k) sums[c.bone][k] += c.position[k];
  }
  for (std::size_t b = 0; b < 256; ++b) {
    if (stats[b].count == 0) continue;
    const auto n = static_cast<double>(stats[b].count);
    for (int k = 0; k < 3; ++k) stats[b].mean[k] = sums[b][k] / n;
  }
  // The scatter needs the finished mean, hence a second walk over the same contributions.
  std::array<double, 256> squares{};
  for (const BoneContribution& c : contributions) {
    const auto& mean = stats[c.bone].mean;
    const double dx = c.position[0] - mean[0];
    const double dy = c.position[1] - mean[1];
    const double dz = c.position[2] - mean[2];
    squares[c.bone] += dx * dx + dy * dy + dz * dz;
  }
  std::vector<BoneStat> out;
  for (std::size_t b = 0; b < 256; ++b) {
    if (stats[b].count == 0) continue;
    stats[b].bone = static_cast<std::uint8_t>(b);
    stats[b].spread = std::sqrt(squares[b] / static_cast<double>(stats[b].count));
    out.push_back(stats[b]);
  }
  return out;
}

}  // namespace bs
