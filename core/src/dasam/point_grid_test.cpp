/*
 * Checks the grid against the plain scan on a crowded lattice, then on a NaN query, an empty row
 * and a three-way tie.
 */
#include "dasam/point_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace bs {
namespace {

TEST(NearestPointGridTest, AnswersAsTheScanDoesWithTiesToTheEarliestPosition) {
  std::mt19937 random(58);
  std::uniform_int_distribution<int> coordinate(-20, 20);
  std::vector<Vec3> positions;
  for (int i = 0; i < 3000; ++i) {
    // Whole coordinates on a small lattice: many positions repeat and many distances are equal.
    positions.push_back({float(coordinate(random)), float(coordinate(random)) / 4.0f, float(coordinate(random))});
  }
  const NearestPointGrid grid(positions);
  for (int i = 0; i < 3000; ++i) {
    // Every tenth query has its x stretched to as much as 300, far beyond the positions' -20 to
    // 20, which covers points outside the grid.
    const float scale = i % 10 == 0 ? 15.0f : 1.0f;
    const Vec3 point{float(coordinate(random)) * scale, float(coordinate(random)), float(coordinate(random)) + 0.5f};
    ASSERT_EQ(grid.nearest(point), nearest_point_scan(positions, point)) << point.x << " " << point.y << " " << point.z;
  }
  const Vec3 nan{std::nanf(""), 0, 0};
  EXPECT_EQ(grid.nearest(nan), nearest_point_scan(positions, nan));
  EXPECT_EQ(NearestPointGrid({}).nearest({0, 0, 0}), std::nullopt);
  // All three rows lie at squared distance 1, so row 0 must win.
  EXPECT_EQ(NearestPointGrid({{1, 0, 0}, {-1, 0, 0}, {1, 0, 0}}).nearest({0, 0, 0}), 0u);
}

}  // namespace
}  // namespace bs
