/*
 * Scales, renormalises and deblocks RGBA pictures held as rows of 4-byte pixels. The scaling
 * functions build a new picture from clamped source positions, the normal-map function works in
 * place, and deblocking writes into a copy while reading the input. Halving and deblocking use
 * integer division and so round down, whereas resizing and renormalising go through one shared
 * float rounding and byte limit.
 */
#include "bild/image_filters.h"
#include "vektor/round_half_away.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bs {
namespace {

std::size_t offset(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  // Multiplying in std::size_t keeps a large picture from wrapping at 32 bits; x and y are not
  // checked, so callers must stay inside the picture.
  return (std::size_t{x} + std::size_t{image.width} * y) * 4;
}

// Rounded half away from zero, then limited to a byte.
std::uint8_t to_byte(float value) {
  return static_cast<std::uint8_t>(std::clamp(round_half_away(value), 0.0f, 255.0f));
}

}  // namespace

RgbaImage halve_image(const RgbaImage& image) {
  RgbaImage out;
  out.width = std::max<std::uint32_t>(image.width / 2, 1);
  out.height = std::max<std::uint32_t>(image.height / 2, 1);
  out.pixels.assign(std::size_t{out.width} * out.height * 4, 0);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const std::uint32_t y0 = std::min(2 * y, image.height - 1);
    // The limit takes effect just for a height of 1, where both rows become row 0; at height 3 the
    // rows are 0 and 1 and row 2 is dropped.
    const std::uint32_t y1 = std::min(2 * y + 1, image.height - 1);
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const std::uint32_t x0 = std::min(2 * x, image.width - 1);
      const std::uint32_t x1 = std::min(2 * x + 1, image.width - 1);
      const std::uint8_t* p00 = &image.pixels[offset(image, x0, y0)];
      const std::uint8_t* p10 = &image.pixels[offset(image, x1, y0)];
      const std::uint8_t* p01 = &image.pixels[offset(image, x0, y1)];
      const std::uint8_t* p11 = &image.pixels[offset(image, x1, y1)];
      std::uint8_t* d = &out.pixels[offset(out, x, y)];
      for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>((p00[c] + p10[c] + p01[c] + p11[c]) / 4);
    }
  }
  return out;
}

namespace {

// Where destination position i of `target` samples a side of `source` pixels: the two
// neighbouring source positions and the weight of the second.
struct Sample {
  std::uint32_t first;
  std::uint32_t second;
  float t;
};

Sample sample_at(std::uint32_t i, std::uint32_t source, std::uint32_t target) {
  // Pixel centres sit at half positions: enlarging 2 pixels to 4 gives f = -0.25, 0.25, 0.75 and
  // 1.25.
  const float f = (static_cast<float>(i) + 0.5f) * static_cast<float>(source) / static_cast<float>(target) - 0.5f;
  float whole = std::floor(f);
  // Keeps the unsigned cast below defined. The weight stays negative, so the first position of an
  // enlargement extrapolates, with weights 1.25 and -0.25 in that example.
  if (whole < 0.0f) whole = 0.0f;
  const auto base = static_cast<std::uint32_t>(whole);
  return {std::min(base, source - 1), std::min(base + 1, source - 1), f - whole};
}

}  // namespace

RgbaImage resize_image(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  RgbaImage out;
  out.width = width;
  out.height = height;
  out.pixels.assign(std::size_t{width} * height * 4, 0);
  if (width == 0 || height == 0) return out;
  for (std::uint32_t j = 0; j < height; ++j) {
    const Sample sy = sample_at(j, image.height, height);
    for (std::uint32_t i = 0; i < width; ++i) {
      const Sample sx = sample_at(i, image.width, width);
      const float w00 = (1.0f - sx.t) * (1.0f - sy.t);
      const float w10 = sx.t * (1.0f - sy.t);
      const float w01 = (1.0f - sx.t) * sy.t;
      const float w11 = sx.t * sy.t;
      const std::uint8_t* p00 = &image.pixels[offset(image, sx.first, sy.first)];
      const std::uint8_t* p10 = &image.pixels[offset(image, sx.second, sy.first)];
      const std::uint8_t* p01 = &image.pixels[offset(image, sx.first, sy.second)];
      const std::uint8_t* p11 = &image.pixels[offset(image, sx.second, sy.second)];
      std::uint8_t* d = &out.pixels[offset(out, i, j)];
      for (int c = 0; c < 4; ++c) {
        const float s = w00 * p00[c] + w10 * p10[c] + w01 * p01[c] + w11 * p11[c];
        // Extrapolated sums can leave the byte range: 255 beside 0 gives 318.75, which is limited
        // to 255.
        d[c] = to_byte(s);
      }
    }
  }
  return out;
}

void renormalise_normal_map(RgbaImage& image) {
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    std::uint8_t* p = &image.pixels[i];
    const float nx = static_cast<float>(p[0]) / 127.5f - 1.0f;
    const float ny = static_cast<float>(p[1]) / 127.5f - 1.0f;
    const float nz = static_cast<float>(p[2]) / 127.5f - 1.0f;
    // No byte maps to 0, so the length is never below about 0.0067 and every pixel keeps a direction.
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // For the bytes 128, 128, 191 the length is about 0.498, so x grows from 0.0039 to 0.0079 and
    // its byte becomes 129.
    p[0] = to_byte((nx / length * 0.5f + 0.5f) * 255.0f);
    p[1] = to_byte((ny / length * 0.5f + 0.5f) * 255.0f);
    p[2] = to_byte((nz / length * 0.5f + 0.5f) * 255.0f);
  }
}

void soften_block_seam_pair(const RgbaImage& source, RgbaImage& target, std::uint32_t ax, std::uint32_t ay,
                            std::uint32_t bx, std::uint32_t by, std::uint8_t threshold) {
  const std::uint8_t* a = &source.pixels[offset(source, ax, ay)];
  const std::uint8_t* b = &source.pixels[offset(source, bx, by)];
  // A difference equal to the threshold is still softened. Alpha has no say here but is blended
  // below; an early return leaves the target pair as it was.
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > threshold) return;  // a real edge, not a block seam
  std::uint8_t* ta = &target.pixels[offset(target, ax, ay)];
  std::uint8_t* tb = &target.pixels[offset(target, bx, by)];
  for (int c = 0; c < 4; ++c) {
    // Each side moves about a quarter of the way to the other: 100 and 110 give m = 105, then 102
    // and 107.
    const int m = (a[c] + b[c]) / 2;
    ta[c] = static_cast<std::uint8_t>((a[c] + m) / 2);
    tb[c] = static_cast<std::uint8_t>((b[c] + m) / 2);
  }
}

RgbaImage deblock_image(const RgbaImage& image, std::uint8_t threshold) {
  RgbaImage out = image;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 4; x < image.width; x += 4) soften_block_seam_pair(image, out, x - 1, y, x, y, threshold);
  // Runs second, so where a row seam meets a column seam its values replace those of the first
  // pass, unless its own pair exceeds the threshold.
  for (std::uint32_t x = 0; x < image.width; ++x)
    for (std::uint32_t y = 4; y < image.height; y += 4) soften_block_seam_pair(image, out, x, y - 1, x, y, threshold);
  return out;
}

}  // namespace bs
