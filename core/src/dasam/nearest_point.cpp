#include "dasam/nearest_point.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bs {

namespace {

std::array<double, 3> coordinates(const SkinVertex& p) { return {p.x, p.y, p.z}; }

bool finite(const std::array<double, 3>& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Whether (d, point) comes before the best so far.
bool better(double d, std::uint32_t point, const std::optional<std::uint32_t>& best, double best_distance) {
  return !best || d < best_distance || (d == best_distance && point < *best);
}

}  // namespace

double squared_distance_f64(const SkinVertex& a, const SkinVertex& b) {
  const double dx = static_cast<double>(a.x) - static_cast<double>(b.x);
  const double dy = static_cast<double>(a.y) - static_cast<double>(b.y);
  const double dz = static_cast<double>(a.z) - static_cast<double>(b.z);
  return dx * dx + dy * dy + dz * dz;
}

std::optional<std::uint32_t> nearest_point_scan(std::span<const SkinVertex> points,
                                                std::span<const std::uint32_t> candidates,
                                                const SkinVertex& position) {
  std::optional<std::uint32_t> best;
  double best_distance = 0;
  for (const std::uint32_t c : candidates) {
    const double d = squared_distance_f64(points[c], position);
    if (!best || d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  return best;
}

NearestPoints::NearestPoints(std::span<const SkinVertex> points, std::vector<std::uint32_t> candidates)
    : points_(points), candidates_(std::move(candidates)) {
  if (candidates_.empty()) return;
  std::array<double, 3> low = coordinates(points_[candidates_.front()]);
  std::array<double, 3> high = low;
  for (const std::uint32_t c : candidates_) {
    const auto p = coordinates(points_[c]);
    if (!finite(p)) return;  // the scan answers for such points
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], p[k]);
      high[k] = std::max(high[k], p[k]);
    }
  }
  // About one candidate per cell over the box.
  const std::array<double, 3> extent{high[0] - low[0], high[1] - low[1], high[2] - low[2]};
  const double largest = std::max({extent[0], extent[1], extent[2], 1e-3});
  edge_ = largest / std::cbrt(static_cast<double>(candidates_.size()));
  for (int k = 0; k < 3; ++k) counts_[k] = static_cast<std::int64_t>(std::min(std::floor(extent[k] / edge_) + 1, 1024.0));
  origin_ = low;
  for (int k = 0; k < 3; ++k) magnitude_ = std::max({magnitude_, std::abs(low[k]), std::abs(high[k])});
  cells_.resize(static_cast<std::size_t>(counts_[0] * counts_[1] * counts_[2]));
  for (std::uint32_t order = 0; order < candidates_.size(); ++order) {
    const auto c = cell_of(coordinates(points_[candidates_[order]]));
    cells_[static_cast<std::size_t>(c[0] + counts_[0] * (c[1] + counts_[1] * c[2]))].push_back(order);
  }
}

std::array<std::int64_t, 3> NearestPoints::cell_of(const std::array<double, 3>& p) const {
  std::array<std::int64_t, 3> cell{};
  for (int k = 0; k < 3; ++k) {
    const double c = std::floor((p[k] - origin_[k]) / edge_);
    cell[k] = static_cast<std::int64_t>(std::clamp(c, 0.0, static_cast<double>(counts_[k] - 1)));
  }
  return cell;
}

std::optional<std::uint32_t> NearestPoints::scan(const SkinVertex& position) const {
  return nearest_point_scan(points_, candidates_, position);
}

std::optional<std::uint32_t> NearestPoints::nearest(const SkinVertex& position) const {
  const std::array<double, 3> p = coordinates(position);
  if (cells_.empty() || !finite(p)) return scan(position);
  const auto centre = cell_of(p);
  std::int64_t last_ring = 0;
  for (int k = 0; k < 3; ++k) last_ring = std::max({last_ring, centre[k], counts_[k] - 1 - centre[k]});

  std::optional<std::uint32_t> best;
  double best_distance = 0;
  auto visit = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
    // Candidate orders ascend within a cell and with them the point numbers.
    for (const std::uint32_t order : cells_[static_cast<std::size_t>(x + counts_[0] * (y + counts_[1] * z))]) {
      const std::uint32_t point = candidates_[order];
      const double d = squared_distance_f64(points_[point], position);
      if (better(d, point, best, best_distance)) {
        best = point;
        best_distance = d;
      }
    }
  };
  for (std::int64_t r = 0; r <= last_ring; ++r) {
    const std::int64_t z0 = std::max<std::int64_t>(centre[2] - r, 0), z1 = std::min(centre[2] + r, counts_[2] - 1);
    const std::int64_t y0 = std::max<std::int64_t>(centre[1] - r, 0), y1 = std::min(centre[1] + r, counts_[1] - 1);
    const std::int64_t x0 = std::max<std::int64_t>(centre[0] - r, 0), x1 = std::min(centre[0] + r, counts_[0] - 1);
    for (std::int64_t z = z0; z <= z1; ++z) {
      for (std::int64_t y = y0; y <= y1; ++y) {
        if (std::abs(z - centre[2]) == r || std::abs(y - centre[1]) == r) {
          for (std::int64_t x = x0; x <= x1; ++x) visit(x, y, z);
        } else {
          if (centre[0] - r >= 0) visit(centre[0] - r, y, z);
          if (r > 0 && centre[0] + r < counts_[0]) visit(centre[0] + r, y, z);
        }
      }
    }
    if (!best) continue;
    // A candidate not yet visited lies beyond a face of the visited block that still has cells
    // behind it. Stop once the best is nearer than the nearest such face by a margin that covers
    // the rounding of the cell arithmetic, so no unvisited candidate can tie or win.
    double reach = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 3; ++k) {
      if (centre[k] - r > 0) reach = std::min(reach, p[k] - (origin_[k] + static_cast<double>(centre[k] - r) * edge_));
      if (centre[k] + r < counts_[k] - 1) {
        reach = std::min(reach, origin_[k] + static_cast<double>(centre[k] + r + 1) * edge_ - p[k]);
      }
    }
    if (reach == std::numeric_limits<double>::infinity()) break;
    const double margin = reach - 1e-9 * (edge_ + magnitude_ + std::abs(reach));
    if (margin > 0 && best_distance < margin * margin) break;
  }
  return best;
}

}  // namespace bs
