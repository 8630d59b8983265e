/*
 * Turns a picture into the bytes of one texture level, or into a whole chain of levels.
 * encode_texture_level sends the block formats to encode_blocks, which gathers 4 × 4 texels, has
 * the axis ends of up to eight blocks found together, and appends an alpha part, where the format
 * has one, before the colour part. The per-pixel formats go to encode_pixels. build_mip_chain
 * encodes and halves in turn until a side is small enough.
 */
#include "textur/mip_encode.h"

#include <cmath>
#include <fmt/format.h>

#include "bild/image_filters.h"
#include "reader/byte_writer.h"
#include "textur/dxt_block.h"
#include "textur/principal_axis.h"

namespace bs {
namespace {

// Adding 127 before dividing by 255 rounds to the nearest step: 100 in green gives (6300 + 127) /
// 255 = 25, where plain division would give 24.
std::uint16_t rounded_565(const std::array<std::uint8_t, 4>& texel) {
  return pack_565((texel[0] * 31 + 127) / 255, (texel[1] * 63 + 127) / 255, (texel[2] * 31 + 127) / 255);
}

int squared_distance(const std::array<std::uint8_t, 4>& texel, const Rgb& colour) {
  int sum = 0;
  for (int c = 0; c < 3; ++c) sum += (texel[c] - colour[c]) * (texel[c] - colour[c]);
  return sum;
}

void append_colour_part(const BlockTexels& texels, const AxisEnds& ends, std::vector<std::uint8_t>& out) {
  const std::size_t high = ends.high, low = ends.low;
  const std::uint16_t a = rounded_565(texels[high]), b = rounded_565(texels[low]);
  // The larger word must come first, because c0 > c1 selects four opaque colours in DXT1. Equal
  // words mean three colours with index 3 transparent, so the indices then stay 0.
  const std::uint16_t c0 = std::max(a, b), c1 = std::min(a, b);
  std::uint32_t indices = 0;
  if (c0 != c1) {
    // Distances are taken to the colours as expanded from 5:6:5, not to the two end texels, so
    // that the indices suit what a decoder will show.
    const DxtPalette palette = four_colour_palette(expand_565(c0), expand_565(c1));
    for (std::size_t t = 0; t < 16; ++t) {
      std::uint32_t best = 0;
      int best_distance = squared_distance(texels[t], palette[0]);
      for (std::uint32_t k = 1; k < 4; ++k) {
        const int distance = squared_distance(texels[t], palette[k]);
        if (distance < best_distance) best_distance = distance, best = k;
      }
      indices |= best << (2 * t);
    }
  }
  append_u16(out, c0);
  append_u16(out, c1);
  append_u32(out, indices);
}

// Largest alpha first, each texel the nearest of the eight values (the lower code on ties).
void append_dxt5_alpha(const BlockTexels& texels, std::vector<std::uint8_t>& out) {
  int a0 = texels[0][3], a1 = texels[0][3];
  for (const auto& t : texels) a0 = std::max<int>(a0, t[3]), a1 = std::min<int>(a1, t[3]);
  const std::array<int, 8> table = dxt5_alpha_table(a0, a1);
  std::uint64_t codes = 0;
  for (std::size_t t = 0; t < 16; ++t) {
    std::uint64_t best = 0;
    for (std::uint64_t k = 1; k < 8; ++k)
      if (std::abs(table[k] - texels[t][3]) < std::abs(table[best] - texels[t][3])) best = k;
    codes |= best << (3 * t);
  }
  append_u8(out, static_cast<std::uint8_t>(a0));
  append_u8(out, static_cast<std::uint8_t>(a1));
  for (int i = 0; i < 6; ++i) append_u8(out, static_cast<std::uint8_t>(codes >> (8 * i)));
}

// Four bits per texel, the low nibble first.
void append_dxt3_alpha(const BlockTexels& texels, std::vector<std::uint8_t>& out) {
  // The upper four bits are kept, not rounded: alphas 0x1F and 0xF1 give 0x01 | 0xF0 = 0xF1.
  for (std::size_t k = 0; k < 8; ++k)
    append_u8(out, static_cast<std::uint8_t>(texels[2 * k][3] >> 4 | (texels[2 * k + 1][3] & 0xF0)));
}

std::vector<std::uint8_t> encode_blocks(const RgbaImage& image, TextureFormatTag format) {
  std::vector<std::uint8_t> out;
  if (image.width == 0 || image.height == 0) return out;
  const std::uint32_t bw = (image.width + 3) / 4, bh = (image.height + 3) / 4;
  out.reserve(std::size_t{bw} * bh * (format == TextureFormatTag::DXT1 ? 8 : 16));
  // The axis ends of eight blocks of a row at a time, then each block in order.
  std::array<BlockTexels, kAxisBatch> texels;
  std::array<AxisEnds, kAxisBatch> ends;
  for (std::uint32_t by = 0; by < bh; ++by)
    for (std::uint32_t first = 0; first < bw; first += kAxisBatch) {
      // The last group of a row may be short; just the first `count` entries of both arrays belong
      // to it, and the others may still hold an earlier group.
      const std::size_t count = std::min<std::size_t>(kAxisBatch, bw - first);
      for (std::size_t n = 0; n < count; ++n) texels[n] = gather_block(image, first + static_cast<std::uint32_t>(n), by);
      principal_axis_ends_batch(texels.data(), count, ends.data());
      for (std::size_t n = 0; n < count; ++n) {
        if (format == TextureFormatTag::DXT5) append_dxt5_alpha(texels[n], out);
        if (format == TextureFormatTag::DXT3) append_dxt3_alpha(texels[n], out);
        append_colour_part(texels[n], ends[n], out);
      }
    }
  return out;
}

std::vector<std::uint8_t> encode_pixels(const RgbaImage& image, TextureFormatTag format) {
  std::vector<std::uint8_t> out;
  out.reserve(format == TextureFormatTag::RGBA8 ? image.pixels.size() : image.pixels.size() / 4);
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    const std::uint8_t* p = &image.pixels[i];
    if (format == TextureFormatTag::RGBA8) {
      for (const std::uint8_t v : {p[2], p[1], p[0], p[3]}) out.push_back(v);
    } else {
      out.push_back(static_cast<std::uint8_t>((p[0] + p[1] + p[2]) / 3));
    }
  }
  return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_texture_level(const RgbaImage& image,
                                                                           TextureFormat format) {
  // The helpers do not check the format: encode_pixels writes anything but RGBA8 as L8, so other
  // formats must be stopped here.
  switch (format.tag) {
    case TextureFormatTag::DXT1:
    case TextureFormatTag::DXT3:
    case TextureFormatTag::DXT5: return encode_blocks(image, format.tag);
    case TextureFormatTag::RGBA8:
    case TextureFormatTag::L8: return encode_pixels(image, format.tag);
    default: return std::unexpected(fmt::format("{} kann ich noch nicht packen", texture_format_name(format)));
  }
}

std::expected<std::vector<TextureMip>, std::string> build_mip_chain(const RgbaImage& image, TextureFormat format,
                                                                    std::uint32_t min_side) {
  std::vector<TextureMip> chain;
  min_side = std::max<std::uint32_t>(min_side, 1);  // a side of 1 stays 1 when halved: 0 would never end
  RgbaImage current = image;
  while (true) {
    auto data = encode_texture_level(current, format);
    if (!data) return std::unexpected(std::move(data.error()));
    chain.push_back({std::move(*data), current.width, current.height, 0});
    // Tested after the push, so there is at least one level even when the picture starts at or
    // below min_side or has a side of 0.
    if (current.width <= min_side || current.height <= min_side) return chain;
    // Halving the unencoded picture keeps compression losses from adding up from level to level.
    current = halve_image(current);
  }
}

}  // namespace bs
