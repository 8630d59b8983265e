/*
 * Works on pictures of four bytes per pixel that become the tiles and sheets of a material. Sizes
 * are brought to the tile's side first, because copying moves whole rows without scaling. The
 * specular tile is computed from the red bytes of two pictures through a table.
 */
#include "neuwaffen/pbr_sheet_steps.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "bild/image_filters.h"

namespace bs {

std::expected<RgbaImage, std::string> fit_square_image(RgbaImage image, std::uint32_t side) {
  if (image.width != image.height) {
    return std::unexpected(fmt::format("{}x{}: nicht quadratisch", image.width, image.height));
  }
  while (image.width > side) image = halve_image(image);
  // Halving can overshoot: a side of 1000 wanted at 600 drops to 500 and is enlarged here, while
  // 1200 ends at 600 and is left alone.
  if (image.width < side) image = resize_image(image, side, side);
  return image;
}

RgbaImage filled_sheet(std::uint32_t edge, std::array<std::uint8_t, 4> colour) {
  RgbaImage sheet;
  sheet.width = edge;
  sheet.height = edge;
  // Widened before multiplying: an edge of 32768 needs 2^32 bytes, which 32-bit arithmetic would
  // wrap to 0.
  sheet.pixels.resize(std::size_t{edge} * edge * 4);
  for (std::size_t i = 0; i < sheet.pixels.size(); i += 4) std::memcpy(&sheet.pixels[i], colour.data(), 4);
  return sheet;
}

void copy_tile(RgbaImage& sheet, const RgbaImage& tile, std::uint32_t x, std::uint32_t y) {
  const std::size_t row_bytes = std::size_t{tile.width} * 4;
  for (std::uint32_t row = 0; row < tile.height; ++row) {
    const std::uint8_t* from = tile.pixels.data() + row * row_bytes;
    std::uint8_t* to = sheet.pixels.data() + ((std::size_t{y} + row) * sheet.width + x) * 4;
    std::memcpy(to, from, row_bytes);
  }
}

void invert_green(RgbaImage& image) {
  for (std::size_t i = 1; i < image.pixels.size(); i += 4)
    image.pixels[i] = static_cast<std::uint8_t>(255 - image.pixels[i]);
}

std::uint8_t specular_level(std::uint8_t metallic_red, std::uint8_t roughness_red) {
  const float m = static_cast<float>(metallic_red) / 255.0f;
  const float rough = 1.0f - static_cast<float>(roughness_red) / 255.0f;
  // Full metal without roughness gives 231 + 24 = 255, no metal without roughness 57.75 + 24 = 81
  // after truncation, and full roughness 24 for every metallic value.
  const float s = (0.75f * m + 0.25f) * 231.0f * (rough * rough) + 24.0f;
  return static_cast<std::uint8_t>(std::clamp(s, 0.0f, 255.0f));
}

RgbaImage specular_tile(const RgbaImage& metallic, const RgbaImage& roughness) {
  // Every texel's level depends only on two bytes: a table of all pairs is far cheaper than the
  // formula per texel on sheets of millions of texels.
  std::vector<std::uint8_t> levels(256 * 256);
  for (int m = 0; m < 256; ++m)
    for (int r = 0; r < 256; ++r)
      levels[m * 256 + r] = specular_level(static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(r));

  RgbaImage tile;
  tile.width = metallic.width;
  tile.height = metallic.height;
  tile.pixels.resize(metallic.pixels.size());
  for (std::size_t i = 0; i < tile.pixels.size(); i += 4) {
    // One byte index serves both pictures, so they must have the same size.
    const std::uint8_t s = levels[metallic.pixels[i] * 256 + roughness.pixels[i]];
    tile.pixels[i] = s;
    tile.pixels[i + 1] = s;
    tile.pixels[i + 2] = s;
    tile.pixels[i + 3] = 255;
  }
  return tile;
}

}  // namespace bs
