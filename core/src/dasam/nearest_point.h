#pragma once
// The nearest of a fixed set of donor points to a position: the point with the smallest squared
// distance (in f64), the lowest point number among equal distances. Several fitting steps hand a
// point that lost its binding the list of the nearest point that kept one; when thousands of
// points lose theirs at once, a scan over all candidates per point grows quadratically, so the
// candidates sit in a tree of boxes (split at the median of the widest side), searched nearer
// box first and skipping boxes farther than the best point so far. It gives the scan's answer,
// also for a point far off the candidates (a device above a skin), where a grid would have to
// visit every cell up to that distance.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "skelett/skin_vertex.h"

namespace bs {

// The squared distance of two points' positions, in f64.
double squared_distance_f64(const SkinVertex& a, const SkinVertex& b);

class NearestPoints {
 public:
  // `candidates` are point numbers into `points` in ascending order; `points` must outlive the
  // index.
  NearestPoints(std::span<const SkinVertex> points, std::vector<std::uint32_t> candidates);

  // The nearest candidate to `position`, or nothing when there is no candidate.
  std::optional<std::uint32_t> nearest(const SkinVertex& position) const;

  bool empty() const { return candidates_.empty(); }

 private:
  struct Node {
    std::array<double, 3> low{};
    std::array<double, 3> high{};
    std::uint32_t begin = 0;  // range of `order_`
    std::uint32_t end = 0;
    std::int32_t left = -1;  // children; -1 for a leaf
    std::int32_t right = -1;
  };

  std::int32_t build(std::uint32_t begin, std::uint32_t end);
  std::optional<std::uint32_t> scan(const SkinVertex& position) const;

  std::span<const SkinVertex> points_;
  std::vector<std::uint32_t> candidates_;
  std::vector<std::array<double, 3>> positions_;  // per candidate
  std::vector<std::uint32_t> order_;             // candidate numbers grouped by leaf
  std::vector<Node> nodes_;                      // empty: the scan answers
};

// The same answer by comparing the position with every candidate, for checking the grid.
std::optional<std::uint32_t> nearest_point_scan(std::span<const SkinVertex> points,
                                                std::span<const std::uint32_t> candidates,
                                                const SkinVertex& position);

}  // namespace bs
