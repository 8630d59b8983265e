#pragma once
// The colour-true DXT1 compressor behind the new weapons' sheets: instead of taking the ends of
// a block's colour line as its two colours, it tries the 5:6:5 values around both ends and keeps
// the pair whose four-colour palette reproduces the block best, optionally under a measure that
// punishes changes of hue three times more than changes of brightness. Alpha is ignored: every
// block is a four-colour block or one colour. Pure function; each of its threads keeps its own
// one-colour block cache for the call, so calls on several threads need no locking.

#include <cstdint>
#include <vector>

#include "bild/rgba_image.h"

namespace bs {

// The DXT1 level of `image`: 8 bytes per 4 × 4 block, blocks row by row from the top; blocks
// over the right or bottom edge repeat the last column or row. `keep_hue` selects the error
// measure 3·((dB − dG)² + (dR − dG)²) + dR² + dG² + dB² in place of dR² + dG² + dB². A picture
// with a side of 0 gives no bytes.
// The block rows are shared out over `threads` threads (0: one per hardware thread; never more
// than there are block rows); the bytes are the same for every count. A caller that already runs
// one compression per core passes 1.
std::vector<std::uint8_t> compress_dxt1(const RgbaImage& image, bool keep_hue, unsigned threads = 0);

}  // namespace bs
