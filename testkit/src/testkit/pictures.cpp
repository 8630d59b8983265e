/*
 * Creates and reads tightly packed RGBA pictures: rows follow each other without padding, so
 * writer and reader share the offset (y * width + x) * 4.
 */
#include "testkit/pictures.h"

#include <algorithm>

namespace bs::testkit {

RgbaImage picture(std::uint32_t width, std::uint32_t height,
                  const std::function<Colour(std::uint32_t x, std::uint32_t y)>& colour) {
  // Widening width first keeps the product from wrapping at 32 bits.
  RgbaImage image{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const Colour c = colour(x, y);
      std::copy(c.begin(), c.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * width + x) * 4));
    }
  return image;
}

RgbaImage flat_picture(std::uint32_t width, std::uint32_t height, Colour colour) {
  return picture(width, height, [colour](std::uint32_t, std::uint32_t) { return colour; });
}

// In a picture 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
Colour colour_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * image.width + x) * 4;
  return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

}  // namespace bs::testkit
