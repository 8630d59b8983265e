#include "textur/principal_axis.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

TEST(PrincipalAxis, EndsOfSimpleBlocks) {
  BlockTexels ramp;
  for (std::size_t i = 0; i < 16; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 10 + 5);
    ramp[i] = {v, static_cast<std::uint8_t>(v / 2), 40, 255};
  }
  EXPECT_EQ(principal_axis_ends(ramp), (AxisEnds{15, 0}));

  // Offsets perpendicular to (1, 1, 1): the start product vanishes, every projection is 0 and
  // the first texel is both ends.
  BlockTexels balanced;
  for (std::size_t i = 0; i < 16; ++i) balanced[i] = {static_cast<std::uint8_t>(i * 10), static_cast<std::uint8_t>(255 - i * 10), 40, 255};
  EXPECT_EQ(principal_axis_ends(balanced), (AxisEnds{0, 0}));

  // All texels alike: every projection is 0, so the first texel is both ends.
  BlockTexels flat;
  flat.fill({9, 8, 7, 6});
  EXPECT_EQ(principal_axis_ends(flat), (AxisEnds{0, 0}));
}

TEST(PrincipalAxis, BatchGivesTheSingleBlockEnds) {
  // Noise, two-colour blocks, ramps and blocks with a single odd texel, in batches of every size.
  std::uint32_t seed = 5;
  const auto next = [&seed] { return static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24); };
  std::vector<BlockTexels> blocks(8 * 200);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::array<std::uint8_t, 4> a = {next(), next(), next(), 255}, c = {next(), next(), next(), 255};
    for (std::size_t i = 0; i < 16; ++i) {
      switch (b % 4) {
        case 0: blocks[b][i] = {next(), next(), next(), next()}; break;
        case 1: blocks[b][i] = next() % 2 ? a : c; break;
        case 2:
          for (int ch = 0; ch < 3; ++ch) blocks[b][i][ch] = static_cast<std::uint8_t>((a[ch] * (15 - i) + c[ch] * i) / 15);
          break;
        default: blocks[b][i] = i == b % 16 ? c : a;
      }
    }
  }
  std::size_t at = 0;
  for (std::size_t count = 1; at + count <= blocks.size(); count = count % kAxisBatch + 1) {
    std::array<AxisEnds, kAxisBatch> ends;
    principal_axis_ends_batch(&blocks[at], count, ends.data());
    for (std::size_t n = 0; n < count; ++n) ASSERT_EQ(ends[n], principal_axis_ends(blocks[at + n])) << "block " << at + n;
    at += count;
  }
}

}  // namespace
}  // namespace bs
