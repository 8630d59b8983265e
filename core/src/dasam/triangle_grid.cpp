#include "dasam/triangle_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "geometrie/primitives.h"

namespace bs {

namespace {

// floor(value / cell edge) saturated to the i64 range; NaN gives 0.
std::int64_t cell_index(float offset) {
  const float cell = std::floor(offset / kGridCellEdge);
  if (std::isnan(cell)) return 0;
  constexpr float kLimit = 9223372036854775808.0f;  // 2^63, exact as a float
  if (cell >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (cell < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(cell);
}

// ceil(extent / 6), at least 1, saturated at kMaxGridCells + 1 so that the product below is
// only ever compared, never wrapped.
std::uint64_t cells_along(float extent) {
  const float n = std::ceil(extent / kGridCellEdge);
  if (!(n >= 1.0f)) return 1;
  if (n > static_cast<float>(kMaxGridCells)) return kMaxGridCells + 1;
  return static_cast<std::uint64_t>(n);
}

std::uint64_t clamp_cell(std::int64_t cell, std::uint64_t n) {
  if (cell < 0) return 0;
  return std::min(static_cast<std::uint64_t>(cell), n - 1);
}

Vec3 corner(std::span<const SkinVertex> vertices, std::uint16_t index) { return position_of(vertices[index]); }

}  // namespace

std::expected<TriangleGrid, std::string> build_triangle_grid(std::span<const TargetTriangle> triangles,
                                                             std::span<const SkinVertex> vertices) {
  std::array<float, 3> low{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::infinity()};
  std::array<float, 3> high{-low[0], -low[1], -low[2]};
  for (const SkinVertex& v : vertices) {
    const std::array<float, 3> p{v.x, v.y, v.z};
    for (int a = 0; a < 3; ++a) {
      if (std::isnan(p[a])) continue;
      low[a] = std::min(low[a], p[a]);
      high[a] = std::max(high[a], p[a]);
    }
  }
  TriangleGrid grid;
  std::array<std::uint64_t, 3> n{1, 1, 1};
  for (int a = 0; a < 3; ++a) {
    if (low[a] > high[a]) low[a] = high[a] = 0;  // no number on this axis
    grid.origin[a] = low[a];
    n[a] = cells_along(high[a] - low[a]);
  }
  // Each factor is at most kMaxGridCells + 1 (23 bits); saturating after the first product keeps
  // every product within 64 bits.
  const std::uint64_t count = std::min(n[0] * n[1], kMaxGridCells + 1) * n[2];
  if (count > kMaxGridCells) {
    return std::unexpected(fmt::format("Dreiecksgitter mit {} x {} x {} Zellen ist zu gross", n[0], n[1], n[2]));
  }
  grid.nx = n[0];
  grid.ny = n[1];
  grid.nz = n[2];

  // Each triangle's box of cells, counted first so that too many entries are refused before
  // the grid is allocated.
  struct Box {
    std::array<std::uint64_t, 3> from;
    std::array<std::uint64_t, 3> to;
  };
  std::vector<Box> boxes(triangles.size());
  std::uint64_t entry_count = 0;
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    Box& box = boxes[t];
    std::uint64_t cells = 1;
    for (int a = 0; a < 3; ++a) {
      float lo = std::numeric_limits<float>::infinity();
      float hi = -lo;
      for (const std::uint16_t c : triangles[t].corners) {
        const Vec3 p = corner(vertices, c);
        const float value = a == 0 ? p.x : a == 1 ? p.y : p.z;
        lo = std::min(lo, value);
        hi = std::max(hi, value);
      }
      box.from[a] = clamp_cell(cell_index(lo - grid.origin[a]), n[a]);
      box.to[a] = clamp_cell(cell_index(hi - grid.origin[a]), n[a]);
      // A box holds at most the grid's cells (no more than kMaxGridCells), so this cannot wrap.
      cells *= box.to[a] >= box.from[a] ? box.to[a] - box.from[a] + 1 : 0;
    }
    entry_count = std::min(entry_count + cells, kMaxGridEntries + 1);
  }
  if (entry_count > kMaxGridEntries) {
    return std::unexpected(fmt::format("Dreiecksgitter mit {} Eintraegen ist zu gross", entry_count));
  }

  // Count per cell and sum the counts up, so that cell_start[cell] is where the cell ends; then
  // place the triangles from the last one, moving each cell's mark back to its start, so that
  // every cell lists its triangle numbers in ascending order.
  auto for_each_cell = [&](const Box& box, auto&& visit) {
    for (std::uint64_t z = box.from[2]; z <= box.to[2]; ++z) {
      for (std::uint64_t y = box.from[1]; y <= box.to[1]; ++y) {
        for (std::uint64_t x = box.from[0]; x <= box.to[0]; ++x) visit(x + grid.nx * (y + grid.ny * z));
      }
    }
  };
  grid.cell_start.assign(count + 1, 0);
  for (const Box& box : boxes) for_each_cell(box, [&](std::uint64_t cell) { ++grid.cell_start[cell]; });
  for (std::uint64_t cell = 1; cell <= count; ++cell) grid.cell_start[cell] += grid.cell_start[cell - 1];
  grid.entries.resize(entry_count);
  for (std::size_t t = boxes.size(); t-- > 0;) {
    for_each_cell(boxes[t], [&](std::uint64_t cell) { grid.entries[--grid.cell_start[cell]] = static_cast<std::uint32_t>(t); });
  }
  return grid;
}

std::array<std::int64_t, 3> grid_cell_of(const TriangleGrid& grid, Vec3 point) {
  return {cell_index(point.x - grid.origin[0]), cell_index(point.y - grid.origin[1]),
          cell_index(point.z - grid.origin[2])};
}

void query_triangle_grid(const TriangleGrid& grid, Vec3 point, std::int64_t radius, std::vector<std::uint32_t>& out) {
  out.clear();
  const std::array<std::int64_t, 3> centre = grid_cell_of(grid, point);
  const std::array<std::uint64_t, 3> n{grid.nx, grid.ny, grid.nz};
  // The searched cells per axis, clipped to the grid; computed so that a saturated cell number
  // cannot overflow.
  std::array<std::int64_t, 3> from{};
  std::array<std::int64_t, 3> to{};
  for (int a = 0; a < 3; ++a) {
    const auto last = static_cast<std::int64_t>(n[a]) - 1;
    const std::int64_t c = std::clamp<std::int64_t>(centre[a], -radius - 1, last + radius + 1);
    from[a] = std::max<std::int64_t>(c - radius, 0);
    to[a] = std::min<std::int64_t>(c + radius, last);
  }
  for (std::int64_t z = from[2]; z <= to[2]; ++z) {
    for (std::int64_t y = from[1]; y <= to[1]; ++y) {
      for (std::int64_t x = from[0]; x <= to[0]; ++x) {
        const std::uint64_t cell = static_cast<std::uint64_t>(x) +
                                   grid.nx * (static_cast<std::uint64_t>(y) + grid.ny * static_cast<std::uint64_t>(z));
        out.insert(out.end(), grid.entries.begin() + grid.cell_start[cell],
                   grid.entries.begin() + grid.cell_start[cell + 1]);
      }
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::array<float, 3> barycentric_weights(Vec3 q, Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 e1 = b - a;
  const Vec3 e2 = c - a;
  const Vec3 g = q - a;
  const float d00 = dot(e1, e1);
  const float d01 = dot(e1, e2);
  const float d11 = dot(e2, e2);
  const float d20 = dot(g, e1);
  const float d21 = dot(g, e2);
  const float den = d00 * d11 - d01 * d01;
  if (std::fabs(den) < 1e-12f) return {1, 0, 0};
  const float v = (d11 * d20 - d01 * d21) / den;
  const float w = (d00 * d21 - d01 * d20) / den;
  return {1 - v - w, v, w};
}

NearestSurface nearest_surface(const TriangleGrid& grid, std::span<const TargetTriangle> triangles,
                               std::span<const SkinVertex> vertices, Vec3 point, std::vector<std::uint32_t>& scratch) {
  NearestSurface best;
  best.squared_distance = std::numeric_limits<float>::max();
  for (std::int64_t r = 1; r <= 6; ++r) {
    query_triangle_grid(grid, point, r, scratch);
    for (const std::uint32_t t : scratch) {
      const Vec3 a = corner(vertices, triangles[t].corners[0]);
      const Vec3 b = corner(vertices, triangles[t].corners[1]);
      const Vec3 c = corner(vertices, triangles[t].corners[2]);
      const Vec3 q = closest_point_on_triangle(point, a, b, c);
      const Vec3 d = point - q;
      const float squared = dot(d, d);
      if (!(squared < best.squared_distance)) continue;
      best.triangle = t;
      best.squared_distance = squared;
      best.weights = barycentric_weights(q, a, b, c);
    }
    const float reach = static_cast<float>(r) * kGridCellEdge;
    if (best.squared_distance < reach * reach) break;
  }
  return best;
}

}  // namespace bs
