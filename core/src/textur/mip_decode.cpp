/*
 * Turns one stored mip level of a texture record into an RGBA picture with four bytes per pixel.
 * The entry point at the end settles format, palette and size before it allocates, then sends the
 * bytes down one of two paths: formats with whole bytes per texel go through a shared walker with
 * a small conversion per format, DXT formats through a block loop. The block loop decodes the
 * colour half first and then overwrites its alpha for DXT3 and DXT5. Both paths write into a
 * picture already filled with zeros, so data that ends early leaves the remaining pixels
 * transparent black instead of failing.
 */
#include "textur/mip_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "textur/dxt_block.h"

namespace bs {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Opaque magenta, used for a P8 index at or beyond the end of the palette.
constexpr Pixel kMissingColour = {255, 0, 255, 255};

std::uint8_t byte(int value) { return static_cast<std::uint8_t>(value); }

// One V8U8 component c in -1..1 mapped to 0..255, limited and truncated towards zero.
std::uint8_t normal_channel(float c) {
  return static_cast<std::uint8_t>(std::clamp((c * 0.5f + 0.5f) * 255.0f, 0.0f, 255.0f));
}

// Both bytes are signed. The third component is rebuilt as if the vector had length 1; the min
// keeps the root's argument from going negative when x and y alone are longer than that. Bytes 0,
// 0 give (127, 127, 255).
Pixel v8u8_pixel(std::uint8_t b0, std::uint8_t b1) {
  const float x = static_cast<float>(static_cast<std::int8_t>(b0)) / 127.0f;
  const float y = static_cast<float>(static_cast<std::int8_t>(b1)) / 127.0f;
  const float z = std::sqrt(1.0f - std::min(x * x + y * y, 1.0f));
  return {normal_channel(x), normal_channel(y), normal_channel(z), 255};
}

void put(RgbaImage& image, std::size_t index, const Pixel& pixel) {
  std::copy(pixel.begin(), pixel.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(index * 4));
}

// Walks whole texels of `bytes_per_texel` bytes; texels past the picture's last row are skipped.
template <typename ToPixel>
void decode_texels(std::span<const std::uint8_t> data, std::size_t bytes_per_texel, RgbaImage& image,
                   ToPixel to_pixel) {
  // The smaller count wins: surplus data is ignored, and an incomplete texel at the end is dropped
  // by the division.
  const std::size_t count = std::min(data.size() / bytes_per_texel, std::size_t{image.width} * image.height);
  for (std::size_t i = 0; i < count; ++i) put(image, i, to_pixel(data.subspan(i * bytes_per_texel, bytes_per_texel)));
}

std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The 16 pixels of one block, row by row.
using BlockPixels = std::array<Pixel, 16>;

BlockPixels decode_colour_part(std::span<const std::uint8_t> part, bool three_colour_allowed) {
  const std::uint16_t c0 = u16_at(part, 0), c1 = u16_at(part, 2);
  const Rgb e0 = expand_565(c0), e1 = expand_565(c1);
  std::array<Pixel, 4> colours{};
  // The raw 16-bit words decide, not the expanded colours, and equal words also select this mode.
  // Index 3 is then fully transparent black. DXT3 and DXT5 pass false and so get four colours in
  // either order.
  if (three_colour_allowed && c0 <= c1) {
    colours[0] = {byte(e0[0]), byte(e0[1]), byte(e0[2]), 255};
    colours[1] = {byte(e1[0]), byte(e1[1]), byte(e1[2]), 255};
    colours[2] = {byte((e0[0] + e1[0]) / 2), byte((e0[1] + e1[1]) / 2), byte((e0[2] + e1[2]) / 2), 255};
    colours[3] = {0, 0, 0, 0};
  } else {
    const DxtPalette palette = four_colour_palette(e0, e1);
    for (std::size_t k = 0; k < 4; ++k)
      colours[k] = {byte(palette[k][0]), byte(palette[k][1]), byte(palette[k][2]), 255};
  }
  // One byte per row, leftmost texel in the lowest two bits: 0xE4 gives indices 0, 1, 2, 3.
  BlockPixels out{};
  for (std::size_t row = 0; row < 4; ++row)
    for (std::size_t column = 0; column < 4; ++column)
      out[row * 4 + column] = colours[(part[4 + row] >> (2 * column)) & 3];
  return out;
}

void apply_dxt3_alpha(std::span<const std::uint8_t> part, BlockPixels& pixels) {
  // Two texels per byte, the low four bits first; times 17 spreads 0..15 over 0..255 exactly.
  for (std::size_t p = 0; p < 16; ++p) pixels[p][3] = byte(((part[p / 2] >> (4 * (p % 2))) & 15) * 17);
}

void apply_dxt5_alpha(std::span<const std::uint8_t> part, BlockPixels& pixels) {
  const std::array<int, 8> table = dxt5_alpha_table(part[0], part[1]);
  // The 3-bit codes cross byte borders (texel 2 uses bits 6 to 8), so the six bytes are first
  // joined into one 48-bit number, lowest byte first.
  std::uint64_t codes = 0;
  for (std::size_t i = 0; i < 6; ++i) codes |= std::uint64_t{part[2 + i]} << (8 * i);
  for (std::size_t p = 0; p < 16; ++p) pixels[p][3] = byte(table[(codes >> (3 * p)) & 7]);
}

void decode_blocks(std::span<const std::uint8_t> data, TextureFormatTag format, RgbaImage& image) {
  const std::size_t block_size = format == TextureFormatTag::DXT1 ? 8 : 16;
  // Rounded up, since a partly covered block is still stored whole: width 5 takes 2 blocks per
  // row.
  const std::size_t blocks_per_row = (std::size_t{image.width} + 3) / 4;
  const std::size_t count = data.size() / block_size;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t x0 = 4 * (k % blocks_per_row), y0 = 4 * (k / blocks_per_row);
    if (y0 >= image.height) break;  // every later block lies below the picture too
    const std::span<const std::uint8_t> block = data.subspan(k * block_size, block_size);
    const std::span<const std::uint8_t> colour = block.last(8);
    BlockPixels pixels = decode_colour_part(colour, format == TextureFormatTag::DXT1);
    if (format == TextureFormatTag::DXT3) apply_dxt3_alpha(block.first(8), pixels);
    if (format == TextureFormatTag::DXT5) apply_dxt5_alpha(block.first(8), pixels);
    for (std::size_t p = 0; p < 16; ++p) {
      const std::size_t x = x0 + p % 4, y = y0 + p / 4;
      // Blocks on the right or bottom edge can reach past the picture; without this test their
      // texels would land in the next row or outside the buffer.
      if (x < image.width && y < image.height) put(image, y * image.width + x, pixels[p]);
    }
  }
}

}  // namespace

std::optional<RgbaImage> decode_texture_level(const TextureRecord& record, std::size_t level,
                                              const PaletteRecord* palette) {
  if (level >= record.mips.size()) return std::nullopt;
  const TextureFormatTag format = record.format.tag;
  // Refuses unsupported formats and P8 without a palette up front. The second switch relies on
  // this: its default treats whatever is left as DXT, so a new format needs a case in both.
  switch (format) {
    case TextureFormatTag::P8:
      if (palette == nullptr) return std::nullopt;
      break;
    case TextureFormatTag::DXT1:
    case TextureFormatTag::DXT3:
    case TextureFormatTag::DXT5:
    case TextureFormatTag::RGB8:
    case TextureFormatTag::RGBA8:
    case TextureFormatTag::L8:
    case TextureFormatTag::V8U8: break;
    default: return std::nullopt;
  }
  const TextureMip& mip = record.mips[level];
  RgbaImage image;
  // A stored side of 0 counts as 1.
  image.width = std::max<std::uint32_t>(mip.usize, 1);
  image.height = std::max<std::uint32_t>(mip.vsize, 1);
  // The byte count is held in 32 bits; a larger level is refused before anything is allocated.
  // (Both sides near 2^32 would overflow even a 64-bit byte count, so the pixels are compared.)
  const std::uint64_t pixel_count = std::uint64_t{image.width} * image.height;
  // The limit is 1073741823 pixels, so 32768 × 32768 is just refused.
  if (pixel_count > UINT32_MAX / 4) return std::nullopt;
  image.pixels.assign(static_cast<std::size_t>(pixel_count * 4), 0);

  const std::span<const std::uint8_t> data = mip.data;
  switch (format) {
    case TextureFormatTag::P8:
      decode_texels(data, 1, image, [palette](std::span<const std::uint8_t> t) {
        return t[0] < palette->colours.size() ? palette->colours[t[0]] : kMissingColour;
      });
      break;
    case TextureFormatTag::RGB8:
      // Texels are stored blue first, so red and blue change places here and in RGBA8.
      decode_texels(data, 3, image, [](std::span<const std::uint8_t> t) { return Pixel{t[2], t[1], t[0], 255}; });
      break;
    case TextureFormatTag::RGBA8:
      decode_texels(data, 4, image, [](std::span<const std::uint8_t> t) { return Pixel{t[2], t[1], t[0], t[3]}; });
      break;
    case TextureFormatTag::L8:
      decode_texels(data, 1, image, [](std::span<const std::uint8_t> t) { return Pixel{t[0], t[0], t[0], 255}; });
      break;
    case TextureFormatTag::V8U8:
      decode_texels(data, 2, image, [](std::span<const std::uint8_t> t) { return v8u8_pixel(t[0], t[1]); });
      break;
    default: decode_blocks(data, format, image); break;
  }
  return image;
}

}  // namespace bs
