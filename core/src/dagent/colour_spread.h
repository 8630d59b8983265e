#pragma once
// Spreading the colours of a sheet's opaque pixels into its transparent ones, so that a sheet
// filtered by the game does not darken towards the edges of what it shows.

#include <cstdint>
#include <span>
#include <vector>

#include "bild/rgba_image.h"

namespace bs {

// One flag (0 or 1) per four-byte pixel: 1 where the alpha byte is above 15.
std::vector<std::uint8_t> alpha_mask(std::span<const std::uint8_t> pixels);

// Passes until nothing changes: every pixel not yet covered whose left, right, upper or lower
// neighbour is covered takes the mean R, G and B of those neighbours (integer division; alpha
// stays) and counts as covered from the next pass on. Each pass reads only the state from before
// it. A picture without an uncovered or without a covered pixel stays as it is. Only pixels
// next to those set in the previous pass are visited, so the whole costs time linear in pixels.
void spread_colours(RgbaImage& image);

}  // namespace bs
