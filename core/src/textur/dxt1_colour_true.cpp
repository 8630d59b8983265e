#include "textur/dxt1_colour_true.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "textur/dxt_block.h"

namespace bs {
namespace {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The error between a texel and a palette colour, both whole numbers.
int colour_error(const std::array<std::uint8_t, 4>& t, const Rgb& p, bool keep_hue) {
  const int dr = t[0] - p[0], dg = t[1] - p[1], db = t[2] - p[2];
  const int plain = dr * dr + dg * dg + db * db;
  if (!keep_hue) return plain;
  return 3 * ((db - dg) * (db - dg) + (dr - dg) * (dr - dg)) + plain;
}

// A 5:6:5 value near one end of the colour line.
struct Candidate {
  std::uint16_t word;
  Rgb colour;  // expanded
};

struct CandidateList {
  std::array<Candidate, 16> items;
  std::size_t size = 0;
};

// Red r0 and r0 + 1, green g0 − 1 to g0 + 2, blue b0 and b0 + 1 around the line end, each
// kept inside its range; red outermost, blue innermost, each ascending.
CandidateList candidates_around(const Vec3& end) {
  const int r0 = static_cast<int>(std::floor(end.x * 31.0f / 255.0f));
  const int g0 = static_cast<int>(std::floor(end.y * 63.0f / 255.0f));
  const int b0 = static_cast<int>(std::floor(end.z * 31.0f / 255.0f));
  CandidateList list;
  for (int r = r0; r <= r0 + 1; ++r) {
    if (r > 31) continue;
    for (int g = g0 - 1; g <= g0 + 2; ++g) {
      if (g < 0 || g > 63) continue;
      for (int b = b0; b <= b0 + 1; ++b) {
        if (b > 31) continue;
        const std::uint16_t word = pack_565(r, g, b);
        list.items[list.size++] = {word, expand_565(word)};
      }
    }
  }
  return list;
}

// The two ends of the block's colour line: the offsets from the mean projected on the
// principal axis (power iteration from (0.577, 0.577, 0.577), at most six steps).
std::array<Vec3, 2> line_ends(const BlockTexels& texels) {
  Vec3 sum;
  for (const auto& t : texels) {
    sum.x += static_cast<float>(t[0]);
    sum.y += static_cast<float>(t[1]);
    sum.z += static_cast<float>(t[2]);
  }
  const Vec3 mean{sum.x * 0.0625f, sum.y * 0.0625f, sum.z * 0.0625f};
  std::array<Vec3, 16> offsets;
  for (std::size_t i = 0; i < 16; ++i)
    offsets[i] = {texels[i][0] - mean.x, texels[i][1] - mean.y, texels[i][2] - mean.z};

  Vec3 v{0.577f, 0.577f, 0.577f};
  for (int step = 0; step < 6; ++step) {
    Vec3 w;
    for (const Vec3& d : offsets) {
      const float p = dot(d, v);
      w.x += p * d.x;
      w.y += p * d.y;
      w.z += p * d.z;
    }
    const float length = std::sqrt(dot(w, w));
    if (length < 0.0001f) break;
    v = {w.x / length, w.y / length, w.z / length};
  }
  float t_min = dot(offsets[0], v), t_max = t_min;
  for (const Vec3& d : offsets) {
    const float p = dot(d, v);
    t_min = std::min(t_min, p);
    t_max = std::max(t_max, p);
  }
  const auto at = [&](float t) {
    return Vec3{std::clamp(mean.x + v.x * t, 0.0f, 255.0f), std::clamp(mean.y + v.y * t, 0.0f, 255.0f),
                std::clamp(mean.z + v.z * t, 0.0f, 255.0f)};
  };
  return {at(t_min), at(t_max)};
}

// The summed least error of the texels against the palette, stopped once it reaches `limit`.
int palette_error(const BlockTexels& texels, const DxtPalette& palette, bool keep_hue, int limit) {
  int sum = 0;
  for (const auto& t : texels) {
    int least = colour_error(t, palette[0], keep_hue);
    for (std::size_t k = 1; k < 4; ++k) least = std::min(least, colour_error(t, palette[k], keep_hue));
    sum += least;
    if (sum >= limit) break;
  }
  return sum;
}

using Block = std::array<std::uint8_t, 8>;

Block compress_block(const BlockTexels& texels, bool keep_hue) {
  const std::array<Vec3, 2> ends = line_ends(texels);
  const CandidateList low = candidates_around(ends[0]), high = candidates_around(ends[1]);
  int best = std::numeric_limits<int>::max();
  const Candidate* chosen_a = &low.items[0];
  const Candidate* chosen_b = &high.items[0];
  for (std::size_t i = 0; i < low.size; ++i)
    for (std::size_t j = 0; j < high.size; ++j) {
      const int error =
          palette_error(texels, four_colour_palette(low.items[i].colour, high.items[j].colour), keep_hue, best);
      if (error < best) best = error, chosen_a = &low.items[i], chosen_b = &high.items[j];
    }

  const std::uint16_t c0 = std::max(chosen_a->word, chosen_b->word);
  const std::uint16_t c1 = std::min(chosen_a->word, chosen_b->word);
  std::uint32_t indices = 0;
  if (c0 != c1) {
    const DxtPalette palette = four_colour_palette(expand_565(c0), expand_565(c1));
    for (std::uint32_t t = 0; t < 16; ++t) {
      std::uint32_t index = 0;
      int least = colour_error(texels[t], palette[0], keep_hue);
      for (std::uint32_t k = 1; k < 4; ++k) {
        const int error = colour_error(texels[t], palette[k], keep_hue);
        if (error < least) least = error, index = k;
      }
      indices |= index << (2 * t);
    }
  }
  return {static_cast<std::uint8_t>(c0),      static_cast<std::uint8_t>(c0 >> 8),
          static_cast<std::uint8_t>(c1),      static_cast<std::uint8_t>(c1 >> 8),
          static_cast<std::uint8_t>(indices), static_cast<std::uint8_t>(indices >> 8),
          static_cast<std::uint8_t>(indices >> 16), static_cast<std::uint8_t>(indices >> 24)};
}

// The colour of a block whose 16 texels share R, G and B (alpha is not compared), as 0xRRGGBB.
std::optional<std::uint32_t> uniform_colour(const BlockTexels& texels) {
  for (const auto& t : texels)
    if (t[0] != texels[0][0] || t[1] != texels[0][1] || t[2] != texels[0][2]) return std::nullopt;
  return std::uint32_t{texels[0][0]} << 16 | std::uint32_t{texels[0][1]} << 8 | texels[0][2];
}

}  // namespace

std::vector<std::uint8_t> compress_dxt1(const RgbaImage& image, bool keep_hue) {
  std::vector<std::uint8_t> out;
  if (image.width == 0 || image.height == 0) return out;
  const std::uint32_t bw = (image.width + 3) / 4, bh = (image.height + 3) / 4;
  out.reserve(std::size_t{bw} * bh * 8);
  // A one-colour block depends only on its colour (and on keep_hue, fixed for the call).
  std::unordered_map<std::uint32_t, Block> uniform_blocks;
  for (std::uint32_t by = 0; by < bh; ++by)
    for (std::uint32_t bx = 0; bx < bw; ++bx) {
      const BlockTexels texels = gather_block(image, bx, by);
      const std::optional<std::uint32_t> colour = uniform_colour(texels);
      Block block;
      if (!colour) {
        block = compress_block(texels, keep_hue);
      } else if (const auto cached = uniform_blocks.find(*colour); cached != uniform_blocks.end()) {
        block = cached->second;
      } else {
        block = compress_block(texels, keep_hue);
        uniform_blocks.emplace(*colour, block);
      }
      out.insert(out.end(), block.begin(), block.end());
    }
  return out;
}

}  // namespace bs
