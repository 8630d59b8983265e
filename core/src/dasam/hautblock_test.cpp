/*
 * Runs read_hautblock on byte blocks made by the test kit and compares the outcome with the exact
 * German error texts. Blocks start from one intact kit and differ in a single field or in their
 * length, so a failing case points to one check in the reader. Beyond the named faults, every
 * shorter prefix of an intact block has to be refused.
 */
#include "dasam/hautblock.h"

#include <gtest/gtest.h>

#include <memory>

#include "skelett/kit_mesh_testing.h"
#include "testkit/skeletal_mesh_kit.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitHautblock;

// Folds success and failure into one string, so that the table below can expect "read" or an error
// text in the same column.
std::string result_of(const Bytes& bytes) {
  auto block = read_hautblock(bytes);
  return block ? "read" : block.error();
}

TEST(Hautblock, ReadsTheKitBlock) {
  KitHautblock kit = testkit::kit_hautblock();
  kit.trailing = {1, 2, 3};  // ignored
  auto block = read_hautblock(testkit::hautblock_bytes(kit));
  ASSERT_TRUE(block) << block.error();
  ASSERT_EQ(block->points.size(), 4u);
  for (std::size_t i = 0; i < kit.points.size(); ++i) {
    EXPECT_EQ(block->points[i], kit_mesh_testing::skin_vertex_of(kit.points[i])) << i;
  }
  EXPECT_EQ(block->triangles, (std::vector<HautTriangle>{{{0, 1, 2}, 0}, {{0, 2, 3}, 1}}));
  EXPECT_TRUE(block->extra.empty());
  EXPECT_EQ(block->rounding, 0);
}

TEST(Hautblock, EachFaultHasItsMessage) {
  KitHautblock empty;
  // Each call starts from a fresh kit, so no change leaks into another case. The count fields can
  // be set apart from the stored points and triangles, which is how a block claims more than it
  // holds.
  auto with = [](auto change) {
    KitHautblock kit = testkit::kit_hautblock();
    change(kit);
    return testkit::hautblock_bytes(kit);
  };
  const Bytes empty_block = testkit::hautblock_bytes(empty);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string result;
  };
  const Case cases[] = {
      {"no points and no triangles", empty_block, "read"},
      {"the triangle count is missing", Bytes(empty_block.begin(), empty_block.begin() + 8), "Hautblock zu kurz"},
      {"seven bytes", Bytes(empty_block.begin(), empty_block.begin() + 7), "kein Hautblock"},
      {"THAD", with([](KitHautblock& k) { k.magic = "THAD"; }), "kein Hautblock"},
      {"one point more than stored", with([](KitHautblock& k) { k.point_count = 5; }), "Hautblock zu kurz"},
      {"a point count near 2^32", with([](KitHautblock& k) { k.point_count = 0xFFFFFFFF; }), "Hautblock zu kurz"},
      {"one triangle more than stored", with([](KitHautblock& k) { k.triangle_count = 3; }), "Dreiecksliste zu kurz"},
      {"a triangle count near 2^32", with([](KitHautblock& k) { k.triangle_count = 0xFFFFFFFF; }),
       "Dreiecksliste zu kurz"},
      // Indices and kinds are the fitting's business.
      {"corner beyond the points", with([](KitHautblock& k) { k.triangles[0][1] = 900; }), "read"},
  };
  for (const Case& c : cases) EXPECT_EQ(result_of(c.bytes), c.result) << c.what;
}

TEST(Hautblock, EveryTruncatedPrefixFails) {
  const Bytes whole = testkit::hautblock_bytes(testkit::kit_hautblock());
  // The loop stops one byte short of the whole block, and n = 0 covers the empty input.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    // A fresh allocation of exactly n bytes, so that the sanitizer sees any read past it.
    auto prefix = std::make_unique<std::uint8_t[]>(n);
    std::copy(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n), prefix.get());
    auto block = read_hautblock(std::span<const std::uint8_t>(prefix.get(), n));
    EXPECT_FALSE(block) << n;
  }
}

}  // namespace
}  // namespace bs
