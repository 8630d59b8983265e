#pragma once
// A small drawing surface over an RgbaImage for the preview cards: filled and outlined
// rectangles, rings, lines and text in a built-in 5 x 7 pixel font, the look of the window's
// fixed-pitch console. Colours are 0xRRGGBB and opaque. Integer arithmetic only, so every build
// makes the same bytes.

#include <cstdint>
#include <string_view>

#include "bild/rgba_image.h"

namespace bs::cards {

using Colour = std::uint32_t;

// Mixes `amount` (0..256) of `top` into `base`.
Colour mix(Colour base, Colour top, std::uint32_t amount);

class CardCanvas {
 public:
  CardCanvas(std::uint32_t width, std::uint32_t height, Colour background);

  std::uint32_t width() const { return image_.width; }
  std::uint32_t height() const { return image_.height; }

  // Pixels outside the picture are left out.
  void fill(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, Colour colour);
  void outline(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t thickness,
               Colour colour);
  void line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t thickness,
            Colour colour);
  // A ring between the two radii around (cx, cy).
  void ring(std::int32_t cx, std::int32_t cy, std::int32_t inner, std::int32_t outer, Colour colour);
  // Every `step`-th row from `first` on, across the whole width.
  void scanlines(std::int32_t first, std::int32_t step, Colour colour);

  // Text in the pixel font, each font pixel `scale` x `scale` pixels; lower case is drawn as upper
  // case, and a character the font lacks as "?".
  void text(std::int32_t x, std::int32_t y, std::string_view text, std::int32_t scale, Colour colour);

  RgbaImage take() { return std::move(image_); }

 private:
  void put(std::int32_t x, std::int32_t y, Colour colour);

  RgbaImage image_;
};

// The width and height of a text in the pixel font at a scale (a cell is 6 x 8 font pixels, the
// last column of space left off).
std::int32_t text_width(std::string_view text, std::int32_t scale);
constexpr std::int32_t text_height(std::int32_t scale) { return 7 * scale; }

}  // namespace bs::cards
