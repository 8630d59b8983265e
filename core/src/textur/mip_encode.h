#pragma once
// Pictures encoded as mip levels, and the mip chain of a new texture. The block formats use a
// fast principal-axis compressor: the two texels at the ends of the block's main colour axis,
// rounded to 5:6:5, are the block's colours. (The new weapons' sheets use the slower colour-true
// DXT1 compressor instead.) Pure functions.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "bild/rgba_image.h"
#include "textur/texture_types.h"

namespace bs {

// The data bytes of one level in `format`: DXT1 (8 bytes per 4 × 4 block), DXT3 and DXT5 (16),
// RGBA8 (B, G, R, A per pixel) or L8 (the mean of R, G, B). Blocks over the right or bottom
// edge repeat the last column or row. Every other format fails with
// "{} kann ich noch nicht packen". A picture with a side of 0 gives no bytes.
std::expected<std::vector<std::uint8_t>, std::string> encode_texture_level(const RgbaImage& image,
                                                                           TextureFormat format);

// The levels of a new texture, largest first: the picture encoded, then halved and encoded
// again while both sides are greater than `min_side` (at least 1); jump marks are 0. The
// encoder's error text, and no partial chain, for a format that is not written.
std::expected<std::vector<TextureMip>, std::string> build_mip_chain(const RgbaImage& image, TextureFormat format,
                                                                    std::uint32_t min_side);

}  // namespace bs
