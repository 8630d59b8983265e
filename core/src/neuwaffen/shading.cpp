#include "neuwaffen/shading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace bs {

namespace {

// floor(v) as a 32-bit cell index, saturated at the ends of the range; NaN gives 0. A plain
// conversion would be undefined for values out of range.
std::int32_t saturating_cell(float floored) {
  if (std::isnan(floored)) return 0;
  if (floored <= static_cast<float>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  // 2^31 is the first f32 above the range.
  if (floored >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(floored);
}

// floor(v) of a non-negative v as a column number, saturated at the top; the column of a huge x
// (or of a NaN, from a NaN cell) then lies past the end of any text.
std::uint32_t saturating_column(float floored) {
  if (!(floored < 4294967296.0f)) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(floored);
}

// The value of lattice corner (i, j, k) in 0..1. The hash works on the two's-complement bits of
// the indices in wrapping unsigned arithmetic.
float lattice_value(std::int32_t i, std::int32_t j, std::int32_t k) {
  std::uint32_t h = (static_cast<std::uint32_t>(i) * 73856093u) ^ (static_cast<std::uint32_t>(j) * 19349663u) ^
                    (static_cast<std::uint32_t>(k) * 83492791u);
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
}

struct Axis {
  std::int32_t cell = 0;
  float weight = 0;  // of the upper corner
};

Axis noise_axis(float coordinate, float frequency) {
  const float s = coordinate * frequency;
  const float floored = std::floor(s);
  return {saturating_cell(floored), smooth01(s - floored)};
}

// Corner i weighted by 1 − w, corner i + 1 by w.
float blend(float lower, float upper, float w) { return lower * (1.0f - w) + upper * w; }

// The pixel font: rows top to bottom, bit 4 the leftmost column.
struct Glyph {
  char32_t character;
  std::array<std::uint8_t, 7> rows;
};

constexpr std::array<Glyph, 8> kFont = {{
    {U'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {U'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {U'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {U'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {U'6', {0x0E, 0x10, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {U'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {U'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {U'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
}};

const Glyph* glyph_of(char32_t character) {
  for (const Glyph& glyph : kFont)
    if (glyph.character == character) return &glyph;
  return nullptr;
}

}  // namespace

float wrap_angle(float angle) {
  if (!std::isfinite(angle)) return std::numeric_limits<float>::quiet_NaN();
  // Far-out angles are first brought near the range in one exact step, so the loops below stay
  // short; in-range inputs never take it and keep the results of plain turn-by-turn stepping.
  if (std::fabs(angle) > 1000.0f) angle = std::fmod(angle, kTwoPi);
  while (angle > kPi) angle -= kTwoPi;
  while (angle < -kPi) angle += kTwoPi;
  return angle;
}

float positive_fraction(float v) {
  float f = v - std::trunc(v);
  if (f < 0.0f) f += 1.0f;
  return f;
}

float value_noise(Vec3 point, float frequency) {
  const Axis x = noise_axis(point.x, frequency);
  const Axis y = noise_axis(point.y, frequency);
  const Axis z = noise_axis(point.z, frequency);
  // Wrapping steps to the upper corners: the cell below the saturated top has its upper corner at
  // the wrapped index, as the hash would see it anyway.
  const auto up = [](std::int32_t i) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(i) + 1u); };
  const auto along_x = [&](std::int32_t j, std::int32_t k) {
    return blend(lattice_value(x.cell, j, k), lattice_value(up(x.cell), j, k), x.weight);
  };
  const auto along_xy = [&](std::int32_t k) {
    return blend(along_x(y.cell, k), along_x(up(y.cell), k), y.weight);
  };
  const float value = blend(along_xy(z.cell), along_xy(up(z.cell)), z.weight);
  return 2.0f * value - 1.0f;
}

float rounded_box_distance(float px, float py, float hx, float hy, float r) {
  const float qx = std::fabs(px) - hx + r;
  const float qy = std::fabs(py) - hy + r;
  return -(std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r);
}

float stamp_text_coverage(std::u32string_view text, float x, float y, float cell, float softness) {
  if (!(x >= 0.0f) || !(y >= 0.0f) || y >= 7.0f * cell) return 0.0f;
  const float gx = x / cell;
  const float gy = y / cell;
  const std::uint32_t column = saturating_column(std::floor(gx));
  const std::size_t index = column / 6;
  if (index >= text.size()) return 0.0f;
  const std::uint32_t c = column % 6;
  if (c == 5) return 0.0f;
  const Glyph* glyph = glyph_of(text[index]);
  if (glyph == nullptr) return 0.0f;
  const auto row = static_cast<std::uint32_t>(std::floor(gy));  // 0..7: y < 7 cells
  const std::uint8_t bits = glyph->rows[row >= 6 ? 0 : 6 - row];
  if ((bits & (1u << (4 - c))) == 0) return 0.0f;
  const float fx = gx - std::trunc(gx);
  const float fy = gy - std::trunc(gy);
  const float m = std::max(std::fabs(fx - 0.5f), std::fabs(fy - 0.5f));
  return saturate(cell * (0.52f - m) / softness + 0.5f);
}

Colour tint_by_finish(Finish finish, Vec3 point, Colour colour, float reference) {
  if (finish == 0 || finish > 4) return colour;
  const float lum = colour.r + colour.g + colour.b;
  const float n = 0.62f * value_noise(point, 0.17f) + 0.38f * value_noise(point + Vec3{31, -17, 5}, 0.41f);
  Colour base;
  switch (finish) {
    case 1:
      base = {62, 63, 66};
      break;
    case 2:
      base = {138, 113, 82};
      break;
    case 3: {
      const float s1 = smoothstep(-0.05f, -0.015f, n);
      const float s0 = smoothstep(0.22f, 0.255f, n);
      base = mix(Colour{182 - 70 * s1, 186 - 60 * s1, 190 - 48 * s1}, Colour{60, 68, 78}, s0);
      break;
    }
    default: {
      const float s0 = smooth01(saturate((n + 0.06f) / 0.035f));
      const float s1 = smoothstep(0.2f, 0.235f, n);
      base = mix(Colour{74 + 18 * s0, 82 - 14 * s0, 50 - 6 * s0}, Colour{28, 30, 24}, s1);
      break;
    }
  }
  const float k = std::min(lum / 3.0f / reference, 1.2f);
  return {base.r * k, base.g * k, base.b * k};
}

float curve_tangent(std::span<const CurveKey> keys, std::size_t index) {
  const std::size_t last = keys.size() - 1;
  const std::size_t from = index == 0 ? 0 : index - 1;
  const std::size_t to = index == last ? last : index + 1;
  return (keys[to].y - keys[from].y) / (keys[to].x - keys[from].x);
}

float eval_hermite_curve(std::span<const CurveKey> keys, float x) {
  if (keys.empty()) return 0.0f;
  if (keys.size() == 1) return keys[0].y;
  if (x <= keys.front().x) return keys.front().y;
  if (x >= keys.back().x) return keys.back().y;
  // The first key at or past x; a NaN x stops at key 1 and yields NaN.
  std::size_t i = 1;
  while (i < keys.size() - 1 && keys[i].x < x) ++i;
  const CurveKey a = keys[i - 1];
  const CurveKey b = keys[i];
  const float h = b.x - a.x;
  const float s = (x - a.x) / h;
  const float m0 = curve_tangent(keys, i - 1);
  const float m1 = curve_tangent(keys, i);
  const float s2 = s * s;
  const float s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * a.y + (s3 - 2 * s2 + s) * h * m0 + (3 * s2 - 2 * s3) * b.y + (s3 - s2) * h * m1;
}

float metal_grain(Vec3 point) {
  return 0.55f * value_noise(point, 7) + 0.3f * value_noise(point, 19) + 0.15f * value_noise(point, 53);
}

}  // namespace bs
