#pragma once
// Pixel arithmetic on RGBA pictures shared by the texture and sheet code: halving for mip
// levels, bilinear resizing, renormalising normal maps and softening DXT block seams. The
// rounding rules are fixed so that repeated builds give identical textures. Pure functions.

#include <cstdint>

#include "bild/rgba_image.h"

namespace bs {

// The 2 × 2 box reduction: each side halved (rounded down, at least 1); each channel is the
// mean of the four source pixels rounded down, the last column or row doubled on an odd side
// of 1. Needs a source of at least 1 × 1.
RgbaImage halve_image(const RgbaImage& image);

// Bilinear scaling to exactly width × height in single precision; a side of 0 gives a picture
// without pixels. Needs a source of at least 1 × 1 for a non-empty target.
RgbaImage resize_image(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

// Makes R, G, B of every pixel a unit vector again (mapped from 0..255 to -1..1); alpha stays.
void renormalise_normal_map(RgbaImage& image);

// Softens the seams between 4 × 4 blocks, leaving pairs alone whose R, G or B differ by more
// than `threshold` (real edges). Both passes read the input, never their own results.
RgbaImage deblock_image(const RgbaImage& image, std::uint8_t threshold);

// One seam pair: reads a and b from `source`, writes the softened values into `target`.
void soften_block_seam_pair(const RgbaImage& source, RgbaImage& target, std::uint32_t ax, std::uint32_t ay,
                            std::uint32_t bx, std::uint32_t by, std::uint8_t threshold);

}  // namespace bs
