#include "textur/mip_encode.h"

#include <cmath>
#include <fmt/format.h>

#include "bild/image_filters.h"
#include "reader/byte_writer.h"
#include "textur/dxt_block.h"

namespace bs {
namespace {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const Vec3& v) { return std::sqrt(dot(v, v)); }

// Σ d · (d · axis) over the texels' offsets from their mean.
Vec3 axis_product(const std::array<Vec3, 16>& offsets, const Vec3& axis) {
  Vec3 sum;
  for (const Vec3& d : offsets) {
    const float p = dot(d, axis);
    sum.x += d.x * p;
    sum.y += d.y * p;
    sum.z += d.z * p;
  }
  return sum;
}

Vec3 divided(const Vec3& v, float by) { return {v.x / by, v.y / by, v.z / by}; }

// The main colour axis of the block: the power iteration from (1, 1, 1), at most one start and
// seven refinement steps, stopping when the product vanishes.
Vec3 principal_axis(const std::array<Vec3, 16>& offsets) {
  const Vec3 start = axis_product(offsets, {1, 1, 1});
  const float start_length = length(start);
  if (start_length < 1e-6f) return {1, 1, 1};
  Vec3 axis = divided(start, start_length);
  for (int step = 0; step < 7; ++step) {
    const Vec3 q = axis_product(offsets, axis);
    const float q_length = length(q);
    if (q_length < 1e-6f) break;
    axis = divided(q, q_length);
  }
  return axis;
}

std::uint16_t rounded_565(const std::array<std::uint8_t, 4>& texel) {
  return pack_565((texel[0] * 31 + 127) / 255, (texel[1] * 63 + 127) / 255, (texel[2] * 31 + 127) / 255);
}

int squared_distance(const std::array<std::uint8_t, 4>& texel, const Rgb& colour) {
  int sum = 0;
  for (int c = 0; c < 3; ++c) sum += (texel[c] - colour[c]) * (texel[c] - colour[c]);
  return sum;
}

void append_colour_part(const BlockTexels& texels, std::vector<std::uint8_t>& out) {
  Vec3 mean;
  for (const auto& t : texels) {
    mean.x += t[0] * 0.0625f;
    mean.y += t[1] * 0.0625f;
    mean.z += t[2] * 0.0625f;
  }
  std::array<Vec3, 16> offsets;
  for (std::size_t i = 0; i < 16; ++i)
    offsets[i] = {texels[i][0] - mean.x, texels[i][1] - mean.y, texels[i][2] - mean.z};
  const Vec3 axis = principal_axis(offsets);

  std::size_t high = 0, low = 0;
  float high_p = dot(offsets[0], axis), low_p = high_p;
  for (std::size_t i = 1; i < 16; ++i) {
    const float p = dot(offsets[i], axis);
    if (p > high_p) high_p = p, high = i;
    if (p < low_p) low_p = p, low = i;
  }
  const std::uint16_t a = rounded_565(texels[high]), b = rounded_565(texels[low]);
  const std::uint16_t c0 = std::max(a, b), c1 = std::min(a, b);
  std::uint32_t indices = 0;
  if (c0 != c1) {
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
  for (std::size_t k = 0; k < 8; ++k)
    append_u8(out, static_cast<std::uint8_t>(texels[2 * k][3] >> 4 | (texels[2 * k + 1][3] & 0xF0)));
}

std::vector<std::uint8_t> encode_blocks(const RgbaImage& image, TextureFormatTag format) {
  std::vector<std::uint8_t> out;
  if (image.width == 0 || image.height == 0) return out;
  const std::uint32_t bw = (image.width + 3) / 4, bh = (image.height + 3) / 4;
  out.reserve(std::size_t{bw} * bh * (format == TextureFormatTag::DXT1 ? 8 : 16));
  for (std::uint32_t by = 0; by < bh; ++by)
    for (std::uint32_t bx = 0; bx < bw; ++bx) {
      const BlockTexels texels = gather_block(image, bx, by);
      if (format == TextureFormatTag::DXT5) append_dxt5_alpha(texels, out);
      if (format == TextureFormatTag::DXT3) append_dxt3_alpha(texels, out);
      append_colour_part(texels, out);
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
    if (current.width <= min_side || current.height <= min_side) return chain;
    current = halve_image(current);
  }
}

}  // namespace bs
