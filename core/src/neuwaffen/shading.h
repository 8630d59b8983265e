#pragma once
// The small pure functions the procedural materials of the high-detail weapons are built from:
// blending helpers, a hashed value noise, a rounded-rectangle distance, a 5 × 7 pixel font for
// calibre markings, the finish tint and a cubic Hermite curve over key points. Everything works
// in f32 with a fixed order of operations (the build forbids fused multiply-adds), keeps no
// state and reads only constant tables, so the sheet-packing threads may call it at once.

#include <cstdint>
#include <span>
#include <string_view>

#include "neuwaffen/mesh_sheet_baker.h"
#include "vektor/vec3.h"

namespace bs {

// A colour in 0..255 units (not clamped here).
struct Colour {
  float r = 0;
  float g = 0;
  float b = 0;

  friend bool operator==(const Colour&, const Colour&) = default;
};

// t²·(3 − 2t), for t already in 0..1.
inline float smooth01(float t) { return t * t * (3.0f - 2.0f * t); }

// v limited to lo..hi; a NaN stays NaN.
inline float clamp_f(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline float saturate(float v) { return clamp_f(v, 0.0f, 1.0f); }

// S((v − a)/(b − a)) limited to 0..1, with b − a rounded to f32 first.
inline float smoothstep(float a, float b, float v) {
  const float span = b - a;
  return smooth01(saturate((v - a) / span));
}

inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline Colour mix(Colour a, Colour b, float t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }

// The ratio of green to red and blue in every metal grey: 36/37 rounded to f32.
inline constexpr float kMetalGreen = 0.972973f;

// The metal grey of level v: (v, 0.972973·v, v).
inline Colour metal_grey(float v) { return {v, kMetalGreen * v, v}; }

// A shaded texel's colour, read and written as one.
inline Colour colour_of(const ShadedTexel& t) { return {t.r, t.g, t.b}; }
inline void set_colour(ShadedTexel& t, Colour c) { t.r = c.r, t.g = c.g, t.b = c.b; }
inline void set_grey(ShadedTexel& t, float v) { set_colour(t, metal_grey(v)); }

// How much of a texel of size `ts` a shape covers whose signed distance there is d (negative
// inside): about one texel of soft edge at any sheet size.
inline float soft_edge(float d, float ts) { return saturate(0.5f - d / ts); }

// How much of a texel a line or ring of half width w covers at distance r from its centre.
inline float soft_line(float w, float r, float ts) { return saturate((w - r) / ts + 0.5f); }

inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;

// The angle brought into −π..π by whole turns. Angles that are not finite numbers give NaN.
float wrap_angle(float angle);

// The fractional part of v, made positive by adding 1 where it is negative.
float positive_fraction(float v);

// Hashed value noise of the point scaled by `frequency`, in −1..1, smooth between the lattice
// points. A NaN coordinate uses lattice cell 0 on its axis.
float value_noise(Vec3 point, float frequency);

// The signed distance to the rectangle of half sizes hx, hy with corners rounded by radius r,
// centred at the origin: positive inside, negative outside.
float rounded_box_distance(float px, float py, float hx, float hy, float r);

// How much of the point (x, y) the text covers when drawn in the 5 × 7 pixel font with square dots
// of side `cell`: x runs along the text, y upward from the baseline. Each character takes six
// columns, the sixth a gap; characters without a glyph stay blank. `softness` is the width of the
// dots' soft rim. A point whose x or y is NaN lies outside the text.
float stamp_text_coverage(std::u32string_view text, float x, float y, float cell, float softness);

// Finishes: 0 standard (no tint), 1 grey, 2 sand, 3 arctic, 4 woodland. Any other value leaves the
// colour as it is.
using Finish = std::uint8_t;

// Recolours metal to the finish, taking over its brightness: the grey level `reference` maps to the
// finish's base colour, brighter metal up to 1.2 times that. The camouflage finishes pick their
// bands from noise at `point`.
Colour tint_by_finish(Finish finish, Vec3 point, Colour colour, float reference);

// One key of a Hermite curve; the keys of a curve have strictly increasing x.
struct CurveKey {
  float x = 0;
  float y = 0;
};

// The slope at key `index`: to the next key at the first, from the previous one at the last, and
// between the two neighbours elsewhere. Needs at least two keys.
float curve_tangent(std::span<const CurveKey> keys, std::size_t index);

// The cubic Hermite curve through the keys, held at the first and last key's y outside them.
// Needs at least two keys; with one it is that key's y, with none 0.
float eval_hermite_curve(std::span<const CurveKey> keys, float x);

// The fine grain of metal surfaces that every material mixes in: three octaves of value noise.
float metal_grain(Vec3 point);

}  // namespace bs
