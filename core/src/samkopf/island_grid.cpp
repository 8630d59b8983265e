#include "samkopf/island_grid.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace bs {

namespace {

// floor(c / 2048 * 64) of a u16 texture coordinate (exact in f32) is c / 32.
int grid_cell(std::uint16_t coordinate) { return coordinate / 32; }

// The first cell of a widened range, and the end of one (which stays inside the grid).
int widened_begin(std::uint16_t low) { return std::max(std::min(grid_cell(low), kIslandGridSize - 1) - 1, 0); }
int widened_end(std::uint16_t high) { return std::min(grid_cell(high), kIslandGridSize - 2) + 2; }

}  // namespace

void mark_island_cells(IslandGrid& grid, std::uint16_t umin, std::uint16_t umax, std::uint16_t vmin, std::uint16_t vmax) {
  const int column_end = widened_end(umax);
  for (int r = widened_begin(vmin); r < widened_end(vmax); ++r) {
    for (int c = widened_begin(umin); c < column_end; ++c) grid[r][c] = 1;
  }
}

// Row by row, each column's height of free cells ending in this row; a stack of (start column,
// height) closes rectangles where the height drops. Only a strictly larger area replaces the best.
std::optional<CellBox> largest_free_rectangle(const IslandGrid& grid) {
  std::array<int, kIslandGridSize> height{};
  int best_area = 0;
  std::optional<CellBox> best;
  std::vector<std::pair<int, int>> stack;
  for (int r = 0; r < kIslandGridSize; ++r) {
    for (int c = 0; c < kIslandGridSize; ++c) height[c] = grid[r][c] == 0 ? height[c] + 1 : 0;
    stack.clear();
    for (int c = 0; c <= kIslandGridSize; ++c) {
      const int h = c == kIslandGridSize ? 0 : height[c];
      int start = c;
      while (!stack.empty() && stack.back().second > h) {
        const auto [s, t] = stack.back();
        stack.pop_back();
        const int area = (c - s) * t;
        if (area > best_area) {
          best_area = area;
          best = CellBox{s, c, r + 1 - t, r + 1};
        }
        start = s;
      }
      if ((stack.empty() && h > 0) || (!stack.empty() && stack.back().second < h)) stack.emplace_back(start, h);
    }
  }
  return best;
}

}  // namespace bs
