#pragma once
// The nearest of a fixed row of positions to a query point, through a uniform grid of cells so
// that a query looks only at the cells around the point. Distances are f32 squared distances;
// of equally near positions the one earlier in the row wins, as a plain scan in row order would
// give. Positions or queries that are not finite fall back to that scan.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vektor/vec3.h"

namespace bs {

class NearestPointGrid {
 public:
  explicit NearestPointGrid(std::vector<Vec3> positions);

  // The row number of the nearest position; nothing for an empty row.
  std::optional<std::uint32_t> nearest(Vec3 point) const;

 private:
  std::array<std::int64_t, 3> cell_of(Vec3 point) const;
  std::optional<std::uint32_t> scan(Vec3 point) const;

  std::vector<Vec3> positions_;
  std::vector<std::vector<std::uint32_t>> cells_;  // empty when only the scan answers
  std::array<std::int64_t, 3> counts_{1, 1, 1};
  Vec3 origin_{};
  float edge_ = 1.0f;
};

// The same answer by comparing the point with every position.
std::optional<std::uint32_t> nearest_point_scan(std::span<const Vec3> positions, Vec3 point);

}  // namespace bs
