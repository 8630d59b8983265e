/*
 * Checks the vertex layout against the kit's independently written bytes, then the limits of the
 * run readers on a small skin block. The expected errors name the start of the range, the bytes it
 * needs and the bytes left.
 */
#include "skelett/skin_vertex.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "skelett/kit_mesh_testing.h"
#include "testkit/allocation_probe.h"
#include "testkit/skeletal_mesh_kit.h"

namespace bs {
namespace {

using testkit::Bytes;

TEST(SkinVertex, WritesTheKitsLayoutAndReadsItBack) {
  testkit::KitSkinVertex kit;
  kit.x = -1.5f;
  kit.y = 2.25f;
  kit.z = 1e6f;
  kit.u = 0xFFFF;
  kit.v = 2048;
  // The bytes within each of these two values differ, so a wrong byte order can't go unnoticed.
  kit.packed1 = 0x01020304;
  kit.packed2 = 0xA0B0C0D0;
  kit.normal = 0x008080FF;
  kit.bones = {1, 2, 3, 4};
  kit.weights = {100, 100, 50, 5};
  Bytes expected;
  testkit::put_skin_vertex(expected, kit);

  const SkinVertex vertex = kit_mesh_testing::skin_vertex_of(kit);
  // The byte already present shows that writing appends, and it makes the read below start at
  // position 1 instead of 0.
  std::vector<std::uint8_t> written = {0xEE};
  write_skin_vertex(written, vertex);
  ASSERT_EQ(written.size(), 1 + kSkinVertexBytes);
  EXPECT_TRUE(std::equal(written.begin() + 1, written.end(), expected.begin(), expected.end()));
  EXPECT_EQ(read_skin_vertex(written, 1), vertex);
}

TEST(SkinVertex, RunsThatDoNotFitFailBeforeAnythingIsAllocated) {
  const Bytes block = testkit::hautblock_bytes(testkit::kit_hautblock());  // points from byte 8 on
  auto points = read_skin_block_vertices(block, 1, 3);
  ASSERT_TRUE(points);
  ASSERT_EQ(points->size(), 2u);
  EXPECT_EQ((*points)[0], kit_mesh_testing::skin_vertex_of(testkit::kit_hautblock().points[1]));
  EXPECT_TRUE(read_skin_vertices(block, 8, 3, 3)->empty());

  // Four points end at 152; a fifth would need 36 bytes where 20 are left.
  EXPECT_EQ(read_skin_block_vertices(block, 4, 5).error(), ReadError::ende(152, 36, 20));
  // Three bytes hold one whole u16, not two, so the run is refused rather than shortened.
  EXPECT_EQ(read_u16_array(block, block.size() - 3, 2).error(), ReadError::ende(block.size() - 3, 4, 3));
  // The last triangle's third corner and kind.
  EXPECT_EQ(*read_u16_array(block, block.size() - 4, 2), (std::vector<std::uint16_t>{3, 1}));

  // Starts out holding an empty vector, which counts as success, so the failure seen below must
  // come from the call.
  std::expected<std::vector<SkinVertex>, ReadError> huge;
  auto largest = testkit::largest_allocation_during([&] { huge = read_skin_vertices(block, 8, 0, SIZE_MAX / 2); });
  EXPECT_FALSE(huge);
  // The probe may give no measurement; then only the failure itself is checked.
  if (largest) {
    EXPECT_LT(*largest, 4096u);
  }
  // Here the start is what can't be represented: SIZE_MAX / 8 times 36 would wrap round and might
  // land inside the block.
  EXPECT_FALSE(read_skin_vertices(block, 8, SIZE_MAX / 8, SIZE_MAX / 8 + 1));
}

}  // namespace
}  // namespace bs
