#include "textur/principal_axis.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bs {
namespace {

#define BS_INLINE inline __attribute__((always_inline))

// Eight floats, one block per lane (two SSE registers on any x86-64 processor). The helpers
// below pass them by value inside this file only, so GCC's note that such values travel
// differently with AVX enabled does not concern them.
#pragma GCC diagnostic ignored "-Wpsabi"
using Float8 = float __attribute__((vector_size(32)));
using Mask8 = int __attribute__((vector_size(32)));

// Three channels of one block (float) or of eight blocks (Float8): the same steps serve both.
template <typename Real>
struct Triple {
  Real x{}, y{}, z{};
};
using Vec3 = Triple<float>;
using Lanes3 = Triple<Float8>;

template <typename Real>
BS_INLINE Real dot(const Triple<Real>& a, const Triple<Real>& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Σ d · (d · axis) over the texels' offsets from their mean, in texel order.
template <typename Real>
BS_INLINE Triple<Real> axis_product(const std::array<Triple<Real>, 16>& offsets, const Triple<Real>& axis) {
  Triple<Real> sum;
  for (const Triple<Real>& d : offsets) {
    const Real p = dot(d, axis);
    sum.x += d.x * p;
    sum.y += d.y * p;
    sum.z += d.z * p;
  }
  return sum;
}

float length(const Vec3& v) { return std::sqrt(dot(v, v)); }
Vec3 divided(const Vec3& v, float by) { return {v.x / by, v.y / by, v.z / by}; }

BS_INLINE Float8 select(Mask8 take, Float8 a, Float8 b) { return take ? a : b; }

// The square root lane by lane (correctly rounded, as the plain std::sqrt).
BS_INLINE Float8 root8(Float8 v) {
  Float8 out;
  for (std::size_t lane = 0; lane < 8; ++lane) out[lane] = std::sqrt(v[lane]);
  return out;
}

}  // namespace

AxisEnds principal_axis_ends(const BlockTexels& texels) {
  Vec3 mean;
  for (const auto& t : texels) {
    mean.x += t[0] * 0.0625f;
    mean.y += t[1] * 0.0625f;
    mean.z += t[2] * 0.0625f;
  }
  std::array<Vec3, 16> offsets;
  for (std::size_t i = 0; i < 16; ++i) offsets[i] = {texels[i][0] - mean.x, texels[i][1] - mean.y, texels[i][2] - mean.z};

  Vec3 axis{1, 1, 1};
  const Vec3 start = axis_product(offsets, axis);
  if (const float start_length = length(start); start_length >= 1e-6f) {
    axis = divided(start, start_length);
    for (int step = 0; step < 7; ++step) {
      const Vec3 q = axis_product(offsets, axis);
      const float q_length = length(q);
      if (q_length < 1e-6f) break;
      axis = divided(q, q_length);
    }
  }

  AxisEnds ends;
  float high_p = dot(offsets[0], axis), low_p = high_p;
  for (std::size_t i = 1; i < 16; ++i) {
    const float p = dot(offsets[i], axis);
    if (p > high_p) high_p = p, ends.high = i;
    if (p < low_p) low_p = p, ends.low = i;
  }
  return ends;
}

namespace {

BS_INLINE void ends_batch(const BlockTexels* blocks, std::size_t count, AxisEnds* out) {
  // Lanes past `count` repeat the last block and are dropped at the end.
  Lanes3 mean;
  std::array<Lanes3, 16> texels;
  for (std::size_t t = 0; t < 16; ++t)
    for (std::size_t lane = 0; lane < kAxisBatch; ++lane) {
      const auto& texel = blocks[std::min(lane, count - 1)][t];
      texels[t].x[lane] = texel[0];
      texels[t].y[lane] = texel[1];
      texels[t].z[lane] = texel[2];
    }
  for (const Lanes3& t : texels) {
    mean.x += t.x * 0.0625f;
    mean.y += t.y * 0.0625f;
    mean.z += t.z * 0.0625f;
  }
  std::array<Lanes3, 16> offsets;
  for (std::size_t i = 0; i < 16; ++i) offsets[i] = {texels[i].x - mean.x, texels[i].y - mean.y, texels[i].z - mean.z};

  // A lane keeps its axis from the step whose product vanished on; `active` marks the lanes
  // still iterating.
  const Float8 one = {1, 1, 1, 1, 1, 1, 1, 1};
  Lanes3 axis{one, one, one};
  const Lanes3 start = axis_product(offsets, axis);
  const Float8 start_length = root8(dot(start, start));
  Mask8 active = start_length >= 1e-6f;
  axis = {select(active, start.x / start_length, one), select(active, start.y / start_length, one),
          select(active, start.z / start_length, one)};
  for (int step = 0; step < 7; ++step) {
    const Lanes3 q = axis_product(offsets, axis);
    const Float8 q_length = root8(dot(q, q));
    active = active & (q_length >= 1e-6f);
    axis = {select(active, q.x / q_length, axis.x), select(active, q.y / q_length, axis.y),
            select(active, q.z / q_length, axis.z)};
  }

  Float8 high_p = dot(offsets[0], axis), low_p = high_p;
  Mask8 high{}, low{};
  for (int i = 1; i < 16; ++i) {
    const Float8 p = dot(offsets[static_cast<std::size_t>(i)], axis);
    const Mask8 above = p > high_p, below = p < low_p;
    high_p = select(above, p, high_p);
    low_p = select(below, p, low_p);
    const Mask8 index = Mask8{} + i;
    high = above ? index : high;
    low = below ? index : low;
  }
  for (std::size_t lane = 0; lane < count; ++lane)
    out[lane] = {static_cast<std::size_t>(high[lane]), static_cast<std::size_t>(low[lane])};
}

// The same lanes with the 256-bit registers of AVX: half the instructions, the same results.
__attribute__((target("avx2"))) void ends_batch_avx2(const BlockTexels* blocks, std::size_t count, AxisEnds* out) {
  ends_batch(blocks, count, out);
}

void ends_batch_plain(const BlockTexels* blocks, std::size_t count, AxisEnds* out) { ends_batch(blocks, count, out); }

}  // namespace

void principal_axis_ends_batch(const BlockTexels* blocks, std::size_t count, AxisEnds* out) {
  if (__builtin_cpu_supports("avx2")) {
    ends_batch_avx2(blocks, count, out);
  } else {
    ends_batch_plain(blocks, count, out);
  }
}

}  // namespace bs
