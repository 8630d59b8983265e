/*
 * Checks that flattening part triangles keeps the order of triangles and corners and ignores group
 * and kind, using records in which all coordinates differ.
 */
#include "neuwaffen/part_triangle.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

PartTriangle numbered(float base, std::uint32_t group, PartKind kind) {
  PartTriangle t;
  for (std::size_t k = 0; k < 3; ++k) {
    // Corner k uses the numbers base + 10 k + 1 to base + 10 k + 8: corner 2 of base 100 holds 121
    // to 128. A swapped field, corner or triangle therefore changes the result.
    const float c = base + 10.0f * static_cast<float>(k);
    t.uv[k] = {c + 1, c + 2};
    t.position[k] = {c + 3, c + 4, c + 5};
    t.normal[k] = {c + 6, c + 7, c + 8};
  }
  t.group = group;
  t.kind = kind;
  return t;
}

TEST(TrianglesToCornerVertices, KeepsCornersAndOrderAndDropsGroupAndKind) {
  const std::vector<PartTriangle> parts = {numbered(0, 7, 3), numbered(100, kNoGroup, 20)};
  const std::vector<MeshTriangle> mesh = triangles_to_corner_vertices(parts);
  ASSERT_EQ(mesh.size(), 2u);
  for (std::size_t t = 0; t < 2; ++t)
    for (std::size_t k = 0; k < 3; ++k) {
      const float c = 100.0f * static_cast<float>(t) + 10.0f * static_cast<float>(k);
      EXPECT_EQ(mesh[t].corners[k], (MeshCorner{c + 1, c + 2, c + 3, c + 4, c + 5, c + 6, c + 7, c + 8}))
          << "triangle " << t << " corner " << k;
    }

  // Other groups and kinds give the same mesh triangles.
  const std::vector<PartTriangle> regrouped = {numbered(0, 0, 0), numbered(100, 1, 1)};
  EXPECT_EQ(triangles_to_corner_vertices(regrouped), mesh);
  EXPECT_TRUE(triangles_to_corner_vertices({}).empty());
}

}  // namespace
}  // namespace bs
