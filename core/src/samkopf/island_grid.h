#pragma once
// The island grid of one sheet: 64 x 64 cells over the unit texture square (row r covers v in
// [r/64, (r+1)/64), column c covers u in [c/64, (c+1)/64)), the cells that triangles use, and the
// largest rectangle of free cells, where new goggles' pixels can go.

#include <array>
#include <cstdint>
#include <optional>

namespace bs {

inline constexpr int kIslandGridSize = 64;

// [row][column]; 0 free, 1 used.
using IslandGrid = std::array<std::array<std::uint8_t, kIslandGridSize>, kIslandGridSize>;

// Columns [x0, x1) and rows [y0, y1).
struct CellBox {
  int x0 = 0;
  int x1 = 0;
  int y0 = 0;
  int y1 = 0;

  friend bool operator==(const CellBox&, const CellBox&) = default;
};

// Marks the cells of a triangle's texture bounds (u16 coordinates, value / 2048), widened by one
// cell on each side and kept inside the grid.
void mark_island_cells(IslandGrid& grid, std::uint16_t umin, std::uint16_t umax, std::uint16_t vmin, std::uint16_t vmax);

// The largest rectangle of free cells, or nothing when no cell is free. Of equal areas the one
// whose last row comes first wins, and within that row the one the column scan closes first.
std::optional<CellBox> largest_free_rectangle(const IslandGrid& grid);

}  // namespace bs
