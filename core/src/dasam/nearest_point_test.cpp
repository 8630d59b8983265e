#include "dasam/nearest_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dasam/fit_testing.h"

namespace bs {
namespace {

using fit_testing::at;

TEST(NearestPointsTest, GivesTheScansAnswerWithTheLowestNumberOnTies) {
  // Clustered points with exact duplicates and equal distances, queries inside and far outside.
  std::vector<SkinVertex> points;
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < 3000; ++i) {
    const float spread = i % 3 == 0 ? 40.0f : 2.0f;
    points.push_back(at(next() * spread, next() * spread, std::floor(next() * 8.0f) * 0.25f));
  }
  for (int i = 0; i < 200; ++i) points.push_back(points[static_cast<std::size_t>(i) * 7]);
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t i = 0; i < points.size(); i += 2) candidates.push_back(i);
  const NearestPoints index(points, candidates);
  for (std::size_t q = 0; q < points.size(); ++q) {
    const SkinVertex& p = points[q];
    ASSERT_EQ(index.nearest(p), nearest_point_scan(points, candidates, p)) << q;
  }
  for (const SkinVertex& p : {at(-500, 3, 1), at(1e6f, -1e6f, 0), at(20, 20, 0.125f), at(1, 1, 1)}) {
    EXPECT_EQ(index.nearest(p), nearest_point_scan(points, candidates, p));
  }

  // Far above a plane of candidates, halfway between grid points: four ties each time.
  std::vector<SkinVertex> plane;
  for (int i = 0; i < 30; ++i) {
    for (int j = 0; j < 30; ++j) plane.push_back(at(static_cast<float>(i), 0, static_cast<float>(j)));
  }
  plane.push_back(at(0, 20, 0));
  std::vector<std::uint32_t> grid(900);
  for (std::uint32_t k = 0; k < grid.size(); ++k) grid[k] = k;
  const NearestPoints above(plane, grid);
  for (const SkinVertex& p : {at(10.5f, 20, 7.5f), at(0.5f, 20, 0.5f), at(29.5f, 20, 28.5f), at(-3, 20, 15)}) {
    EXPECT_EQ(above.nearest(p), nearest_point_scan(plane, grid, p));
  }
  EXPECT_EQ(above.nearest(at(10.5f, 20, 7.5f)), 10u * 30u + 7u);

  // Two candidates at equal distance: the lower number; none at all: nothing.
  const std::vector<SkinVertex> pair = {at(1, 0, 0), at(-1, 0, 0), at(0, 0, 0)};
  EXPECT_EQ(NearestPoints(pair, {0, 1}).nearest(pair[2]), 0u);
  EXPECT_EQ(NearestPoints(pair, {}).nearest(pair[2]), std::nullopt);

  // A point that is not a finite number does not break the search.
  std::vector<SkinVertex> odd = {at(0, 0, 0), at(std::numeric_limits<float>::infinity(), 0, 0), at(3, 0, 0)};
  EXPECT_EQ(NearestPoints(odd, {0, 1, 2}).nearest(at(2.5f, 0, 0)), 2u);
}

}  // namespace
}  // namespace bs
