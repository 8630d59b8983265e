#pragma once
// The nearest of a fixed set of donor points to a position: the point with the smallest squared
// distance (in f64), the lowest point number among equal distances. Several fitting steps hand a
// point that lost its binding the list of the nearest point that kept one; when thousands of
// points lose theirs at once, a scan over all candidates per point grows quadratically, so the
// candidates sit in a uniform grid searched ring by ring. The grid gives the scan's answer.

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
  std::array<std::int64_t, 3> cell_of(const std::array<double, 3>& p) const;
  std::optional<std::uint32_t> scan(const SkinVertex& position) const;

  std::span<const SkinVertex> points_;
  std::vector<std::uint32_t> candidates_;
  std::vector<std::vector<std::uint32_t>> cells_;  // candidate numbers, ascending; empty: scan
  std::array<std::int64_t, 3> counts_{1, 1, 1};
  std::array<double, 3> origin_{};
  double edge_ = 1.0;
  double magnitude_ = 0;  // the largest absolute coordinate of the box
};

// The same answer by comparing the position with every candidate, for checking the grid.
std::optional<std::uint32_t> nearest_point_scan(std::span<const SkinVertex> points,
                                                std::span<const std::uint32_t> candidates,
                                                const SkinVertex& position);

}  // namespace bs
