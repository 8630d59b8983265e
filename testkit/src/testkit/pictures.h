#pragma once
// Small pictures for tests: one whose every pixel comes from a function of its place, and one
// of a single colour.

#include <array>
#include <cstdint>
#include <functional>

#include "bild/rgba_image.h"

namespace bs::testkit {

using Colour = std::array<std::uint8_t, 4>;  // R, G, B, A

RgbaImage picture(std::uint32_t width, std::uint32_t height,
                  const std::function<Colour(std::uint32_t x, std::uint32_t y)>& colour);

RgbaImage flat_picture(std::uint32_t width, std::uint32_t height, Colour colour);

// The colour of one pixel, which must lie inside the picture.
Colour colour_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y);

}  // namespace bs::testkit
