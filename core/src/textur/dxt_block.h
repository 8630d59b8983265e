#pragma once
// The arithmetic that DXT blocks share between the decoder and both encoders: 5:6:5 colour
// words expanded to 8 bits, the four-colour palette of two words and the DXT5 alpha table.
// The encoders measure against exactly the colours the decoder (and so the game's textures
// as this program reads them) produces; other decoders round the in-between colours slightly
// differently, which is why these rules are spelled out rather than taken from a library.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "bild/rgba_image.h"

namespace bs {

// One colour, each channel 0..255.
using Rgb = std::array<int, 3>;

// A 5:6:5 word (red in bits 15..11, green 10..5, blue 4..0) as 8-bit channels, rounding down:
// 5 bits v become (v·255 + 15) / 31, 6 bits (v·255 + 31) / 63.
constexpr Rgb expand_565(std::uint16_t word) {
  const int r = word >> 11, g = (word >> 5) & 63, b = word & 31;
  return {(r * 255 + 15) / 31, (g * 255 + 31) / 63, (b * 255 + 15) / 31};
}

constexpr std::uint16_t pack_565(int r5, int g6, int b5) {
  return static_cast<std::uint16_t>(r5 * 2048 + g6 * 32 + b5);
}

// The four-colour palette of two expanded colours, per channel with integer division:
// a, b, (2a + b + 1) / 3 (nearer a) and (a + 2b + 1) / 3 (nearer b).
using DxtPalette = std::array<Rgb, 4>;

constexpr DxtPalette four_colour_palette(const Rgb& a, const Rgb& b) {
  DxtPalette out{a, b, {}, {}};
  for (int c = 0; c < 3; ++c) {
    out[2][c] = (2 * a[c] + b[c] + 1) / 3;
    out[3][c] = (a[c] + 2 * b[c] + 1) / 3;
  }
  return out;
}

// The eight alpha values of a DXT5 block: with a0 > a1 six steps between them, otherwise four
// steps and then 0 and 255 (integer divisions rounding down).
constexpr std::array<int, 8> dxt5_alpha_table(int a0, int a1) {
  if (a0 > a1)
    return {a0,
            a1,
            (6 * a0 + a1) / 7,
            (5 * a0 + 2 * a1) / 7,
            (4 * a0 + 3 * a1) / 7,
            (3 * a0 + 4 * a1) / 7,
            (2 * a0 + 5 * a1) / 7,
            (a0 + 6 * a1) / 7};
  return {a0, a1, (4 * a0 + a1) / 5, (3 * a0 + 2 * a1) / 5, (2 * a0 + 3 * a1) / 5, (a0 + 4 * a1) / 5, 0, 255};
}

// The 16 texels (R, G, B, A) of block (bx, by), texel t = 4 × row + column. Texels over the
// right or bottom edge repeat the last column or row. The picture must have both sides ≥ 1.
using BlockTexels = std::array<std::array<std::uint8_t, 4>, 16>;

inline BlockTexels gather_block(const RgbaImage& image, std::uint32_t bx, std::uint32_t by) {
  BlockTexels out;
  if (4 * bx + 4 <= image.width && 4 * by + 4 <= image.height) {  // inside: four rows of four pixels
    for (std::uint32_t row = 0; row < 4; ++row)
      std::memcpy(&out[row * 4], &image.pixels[((std::size_t{4} * by + row) * image.width + 4 * bx) * 4], 16);
    return out;
  }
  for (std::uint32_t t = 0; t < 16; ++t) {
    const std::uint32_t x = std::min(4 * bx + t % 4, image.width - 1);
    const std::uint32_t y = std::min(4 * by + t / 4, image.height - 1);
    const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
    out[t] = {p[0], p[1], p[2], p[3]};
  }
  return out;
}

}  // namespace bs
