#pragma once
// The two end texels of a block's main colour axis, for the principal-axis DXT compressor:
// the texels' offsets from their mean, the power iteration from (1, 1, 1) (one start and at
// most seven refinement steps, each summing over the texels in order, stopping when the product
// vanishes), then the texels with the largest and the smallest projection (the earlier texel on
// ties). Single precision throughout.
//
// One version takes a block at a time; the other takes up to eight blocks and runs them in the
// lanes of vector registers. Each lane does exactly the float operations of the first, so both
// give the same texels for every block.

#include <cstddef>

#include "textur/dxt_block.h"

namespace bs {

struct AxisEnds {
  std::size_t high = 0;  // texel with the largest projection
  std::size_t low = 0;   // texel with the smallest projection

  friend bool operator==(const AxisEnds&, const AxisEnds&) = default;
};

AxisEnds principal_axis_ends(const BlockTexels& texels);

inline constexpr std::size_t kAxisBatch = 8;

// The ends of `count` (1 to 8) blocks.
void principal_axis_ends_batch(const BlockTexels* blocks, std::size_t count, AxisEnds* out);

}  // namespace bs
