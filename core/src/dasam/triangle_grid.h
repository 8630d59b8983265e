#pragma once
// A uniform grid of cells of edge 6.0 over a triangle list, and the nearest-surface search
// through it: the donor's points find the nearest triangle of the target (or the reference)
// without scanning every triangle.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "dasam/fit_model.h"
#include "skelett/skin_vertex.h"
#include "vektor/vec3.h"

namespace bs {

inline constexpr float kGridCellEdge = 6.0f;

// More cells than this are refused: a real mesh needs a few ten thousand, and one vertex far
// off would otherwise make the grid allocate without bound.
inline constexpr std::uint64_t kMaxGridCells = std::uint64_t{1} << 22;

// More triangle entries over all cells than this are refused too: a real mesh's triangles
// touch a few cells each, while a damaged one whose triangles each span the whole grid would
// otherwise keep the fit busy for minutes.
inline constexpr std::uint64_t kMaxGridEntries = std::uint64_t{1} << 22;

struct TriangleGrid {
  // Cell (x, y, z) is cell number x + nx * (y + ny * z); its triangle numbers are
  // entries[cell_start[cell] .. cell_start[cell + 1]), ascending.
  std::vector<std::uint32_t> cell_start;
  std::vector<std::uint32_t> entries;
  std::uint64_t nx = 1;
  std::uint64_t ny = 1;
  std::uint64_t nz = 1;
  std::array<float, 3> origin{};  // lowest x, y, z over all vertices given (not only those used)
};

// The grid over the triangles, whose corners must all be vertex numbers of `vertices`. Fails
// with "Dreiecksgitter mit {} x {} x {} Zellen ist zu gross" (cells per axis, each saturating
// just above kMaxGridCells) when the cells would be more than kMaxGridCells, and with
// "Dreiecksgitter mit {} Eintraegen ist zu gross" when the triangles' cell boxes hold more than
// kMaxGridEntries entries together (the count saturating just above it), before anything is
// allocated.
std::expected<TriangleGrid, std::string> build_triangle_grid(std::span<const TargetTriangle> triangles,
                                                             std::span<const SkinVertex> vertices);

// Per axis floor((coordinate - origin) / 6.0), saturated to the signed 64-bit range; NaN gives 0.
std::array<std::int64_t, 3> grid_cell_of(const TriangleGrid& grid, Vec3 point);

// Fills `out` with the triangle numbers of every cell within `radius` cells of the point's cell
// on each axis, ascending and without repeats.
void query_triangle_grid(const TriangleGrid& grid, Vec3 point, std::int64_t radius, std::vector<std::uint32_t>& out);

// The barycentric weights (u, v, w) of the point q in the triangle (a, b, c), all in f32; (1, 0,
// 0) when the triangle's Gram determinant is below 1e-12 in magnitude.
std::array<float, 3> barycentric_weights(Vec3 q, Vec3 a, Vec3 b, Vec3 c);

struct NearestSurface {
  std::uint32_t triangle = 0;
  float squared_distance = 0;
  std::array<float, 3> weights{1, 0, 0};  // barycentric weights of the closest point's corners
};

// The nearest triangle to the point among those within six cells: the radius grows from 1 and
// the search stops once the best distance is shorter than the radius covers. With none within
// six cells: triangle 0, weights (1, 0, 0) and the largest finite float as squared distance.
// `scratch` is reused between calls.
NearestSurface nearest_surface(const TriangleGrid& grid, std::span<const TargetTriangle> triangles,
                               std::span<const SkinVertex> vertices, Vec3 point, std::vector<std::uint32_t>& scratch);

}  // namespace bs
