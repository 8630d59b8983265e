/*
 * Finds the position nearest to a point by sorting the positions into equal cubic cells and
 * searching outwards from the point's cell until nothing farther out can win. Where no grid can be
 * built, or the point is not finite, a plain scan over the positions answers instead. Both ways
 * settle ties by the lowest index, so they are interchangeable.
 */
#include "dasam/point_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bs {

namespace {

float squared_distance(Vec3 a, Vec3 b) {
  const Vec3 d = a - b;
  return dot(d, d);
}

bool finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

NearestPointGrid::NearestPointGrid(std::vector<Vec3> positions) : positions_(std::move(positions)) {
  // Returning early leaves cells_ empty, which is how nearest knows that it has to scan.
  if (positions_.empty() || !std::all_of(positions_.begin(), positions_.end(), finite)) return;
  Vec3 low = positions_.front();
  Vec3 high = low;
  for (const Vec3& p : positions_) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  const std::array<double, 3> extent{double(high.x) - low.x, double(high.y) - low.y, double(high.z) - low.z};
  if (!std::isfinite(extent[0] + extent[1] + extent[2])) return;
  // About one position per cell over the box, at most 1024 cells along an axis.
  const double largest = std::max({extent[0], extent[1], extent[2], 1e-3});
  // For 1000 positions in a box of 10 x 10 x 10 the edge is 1, and the + 1 below gives 11 cells
  // per axis, so that a position on the upper face has a cell too. The floor of 1e-3 keeps the
  // edge above zero when all positions coincide.
  const double edge = largest / std::cbrt(static_cast<double>(positions_.size()));
  for (int k = 0; k < 3; ++k) {
    counts_[k] = static_cast<std::int64_t>(std::min(std::floor(extent[k] / edge) + 1, 1024.0));
  }
  origin_ = low;
  edge_ = static_cast<float>(edge);
  cells_.resize(static_cast<std::size_t>(counts_[0] * counts_[1] * counts_[2]));
  for (std::size_t i = 0; i < positions_.size(); ++i) {
    const auto c = cell_of(positions_[i]);
    cells_[static_cast<std::size_t>(c[0] + counts_[0] * (c[1] + counts_[1] * c[2]))].push_back(
        static_cast<std::uint32_t>(i));
  }
}

std::array<std::int64_t, 3> NearestPointGrid::cell_of(Vec3 point) const {
  const std::array<float, 3> offset{point.x - origin_.x, point.y - origin_.y, point.z - origin_.z};
  std::array<std::int64_t, 3> cell{};
  for (int k = 0; k < 3; ++k) {
    const double c = std::floor(static_cast<double>(offset[k]) / edge_);
    // A point outside the box is put into the nearest border cell, so a search from there still
    // has a valid start.
    cell[k] = static_cast<std::int64_t>(std::clamp(c, 0.0, static_cast<double>(counts_[k] - 1)));
  }
  return cell;
}

std::optional<std::uint32_t> NearestPointGrid::scan(Vec3 point) const { return nearest_point_scan(positions_, point); }

std::optional<std::uint32_t> NearestPointGrid::nearest(Vec3 point) const {
  if (cells_.empty() || !finite(point)) return scan(point);
  const auto centre = cell_of(point);
  const std::array<float, 3> p{point.x, point.y, point.z};
  const std::array<float, 3> o{origin_.x, origin_.y, origin_.z};
  // This ring reaches the farthest cell on any axis, so the loop can cover the whole grid.
  const std::int64_t last_ring = std::max({centre[0], counts_[0] - 1 - centre[0], centre[1], counts_[1] - 1 - centre[1],
                                           centre[2], counts_[2] - 1 - centre[2]});
  std::optional<std::uint32_t> best;
  float best_distance = 0;
  auto visit = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
    for (const std::uint32_t i : cells_[static_cast<std::size_t>(x + counts_[0] * (y + counts_[1] * z))]) {
      const float d = squared_distance(point, positions_[i]);
      // Cells are not visited in index order, so an equal distance has to be settled by index to
      // match the scan.
      if (!best || d < best_distance || (d == best_distance && i < *best)) {
        best = i;
        best_distance = d;
      }
    }
  };
  // Rings of cells around the point's cell, each ring the shell of a block one cell larger.
  for (std::int64_t r = 0; r <= last_ring; ++r) {
    const std::int64_t z0 = std::max<std::int64_t>(centre[2] - r, 0), z1 = std::min(centre[2] + r, counts_[2] - 1);
    const std::int64_t y0 = std::max<std::int64_t>(centre[1] - r, 0), y1 = std::min(centre[1] + r, counts_[1] - 1);
    const std::int64_t x0 = std::max<std::int64_t>(centre[0] - r, 0), x1 = std::min(centre[0] + r, counts_[0] - 1);
    for (std::int64_t z = z0; z <= z1; ++z) {
      for (std::int64_t y = y0; y <= y1; ++y) {
        // On an outer z or y layer of the block the whole x row is new; on inner layers only its
        // two end cells are.
        if (std::abs(z - centre[2]) == r || std::abs(y - centre[1]) == r) {
          for (std::int64_t x = x0; x <= x1; ++x) visit(x, y, z);
        } else {
          if (centre[0] - r >= 0) visit(centre[0] - r, y, z);
          if (r > 0 && centre[0] + r < counts_[0]) visit(centre[0] + r, y, z);
        }
      }
    }
    if (!best) continue;
    // Every position not yet visited lies beyond a face of the visited block that still has
    // cells behind it; stop once the best is clearly nearer than the nearest such face.
    float reach = std::numeric_limits<float>::infinity();
    // With edge 1, a point 0.25 into cell 5 and r = 1, the block spans cells 4 to 6. Its faces are
    // 1.25 and 1.75 away, so reach is 1.25.
    for (int k = 0; k < 3; ++k) {
      if (centre[k] - r > 0) reach = std::min(reach, p[k] - (o[k] + static_cast<float>(centre[k] - r) * edge_));
      if (centre[k] + r < counts_[k] - 1) reach = std::min(reach, o[k] + static_cast<float>(centre[k] + r + 1) * edge_ - p[k]);
    }
    if (reach == std::numeric_limits<float>::infinity()) break;
    // The slightly smaller margin leaves room for rounding in the face positions.
    const float margin = reach * 0.999f;
    if (margin > 0 && best_distance < margin * margin) break;
  }
  return best;
}

std::optional<std::uint32_t> nearest_point_scan(std::span<const Vec3> positions, Vec3 point) {
  std::optional<std::uint32_t> best;
  float best_distance = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const float d = squared_distance(point, positions[i]);
    // The strict comparison keeps the earlier of two equally near positions.
    if (!best || d < best_distance) {
      best = static_cast<std::uint32_t>(i);
      best_distance = d;
    }
  }
  return best;
}

}  // namespace bs
