/*
 * Turns an old six-sided ring into one of n sides, appending the new vertices to the caller's list
 * and returning the ring's vertex numbers. The public functions pick a circle and texture
 * constants and go through `wall_ring` or `cap_ring`, which differ in whether the ring closes and
 * how u and v are found. Both end in `generate`, which keeps old points by number and builds the
 * ones between.
 */
#include "waffen/ring_generators.h"

#include <cmath>

#include "waffen/ring_tools.h"

namespace bs {

namespace {

struct Circle {
  float radius;
  float cy;
  float cz;
};

constexpr Circle kSuppressorCircle{1.5909f, 0.0042f, 4.5661f};
constexpr Circle kMuzzleCircle{1.918f, 0.0f, 5.415f};
constexpr float kMuzzleCapX = 31.828f;

// A wall's u runs linearly along the ring: (i * span) / n + start.
struct WallTexture {
  // u is `start` at place 0 and start + span at the seam, for the suppressor 0.651855 + 0.347655 =
  // 0.99951. Old points keep their own u, so the formula is used just between them.
  float start;
  float span;
  float v;
};

// A cap's texture coordinates lie on a small circle of the sheet, turned by 90 degrees.
struct CapTexture {
  float u0;
  float v0;
  float radius;
};

struct TexCoord {
  float u;
  float v;
};

// The shared walk over the new ring's places. `closed` rings wrap to old point 0 after the
// sixth; open rings end on the seam point, which is kept.
template <typename TextureAt>
RingIndices generate(std::size_t n, std::size_t k, std::vector<StaticMeshVertex>& vertices,
                     std::span<const std::uint32_t> old_ring, float x, const Circle& circle, bool closed,
                     TextureAt texture_at) {
  const std::size_t places = closed ? n : n + 1;
  RingIndices ring;
  ring.reserve(places);
  for (std::size_t i = 0; i < places; ++i) {
    // With n 12 and k 2, place 5 lies one step past old point 2 and gets weight 1 / 2. An open
    // ring's last place n gives g = 6 and s = 0, hence the seventh old point.
    const std::size_t g = i / k;
    const std::size_t s = i % k;
    if (s == 0) {
      ring.push_back(static_cast<std::uint16_t>(old_ring[g]));
      continue;
    }
    // Past old point 5 a cap blends towards point 0, a wall towards the seam point, which has
    // packed vectors of its own.
    const std::size_t neighbour = closed ? (g + 1) % 6 : g + 1;
    const float theta = ring_place_angle(i, n);
    const float radians = theta * kRadiansPerDegree;
    const TexCoord uv = texture_at(i, theta);
    StaticMeshVertex vertex;
    vertex.u = uv.u;
    vertex.v = uv.v;
    vertex.x = x;
    vertex.y = circle.cy + circle.radius * std::cos(radians);
    vertex.z = circle.cz + circle.radius * std::sin(radians);
    const float w = static_cast<float>(s) / static_cast<float>(k);
    // The old vertices are read by number and copied before the push_back below, which may move
    // the list's storage.
    set_packed_frame(vertex, interpolate_packed_normals(packed_frame(vertices[old_ring[g]]),
                                                        packed_frame(vertices[old_ring[neighbour]]), w));
    // Past 65,535 vertices the append-only edit refuses the list, so the number fits there.
    ring.push_back(static_cast<std::uint16_t>(vertices.size()));
    vertices.push_back(vertex);
  }
  return ring;
}

RingIndices wall_ring(std::size_t n, std::size_t k, std::vector<StaticMeshVertex>& vertices,
                      std::span<const std::uint32_t> old_ring, float x, const Circle& circle,
                      const WallTexture& texture) {
  return generate(n, k, vertices, old_ring, x, circle, false, [&](std::size_t i, float) {
    return TexCoord{(static_cast<float>(i) * texture.span) / static_cast<float>(n) + texture.start, texture.v};
  });
}

RingIndices cap_ring(std::size_t n, std::size_t k, std::vector<StaticMeshVertex>& vertices,
                     std::span<const std::uint32_t> old_ring, float x, const Circle& circle,
                     const CapTexture& texture) {
  return generate(n, k, vertices, old_ring, x, circle, true, [&](std::size_t, float theta) {
    // Place 1 of 12 sits at 150 degrees and is turned to 240, so its u is u0 - radius / 2.
    const float turned = (theta + 90.0f) * kRadiansPerDegree;
    return TexCoord{texture.u0 + texture.radius * std::cos(turned), texture.v0 + texture.radius * std::sin(turned)};
  });
}

}  // namespace

RingIndices suppressor_wall_ring(std::size_t n, std::size_t k, std::vector<StaticMeshVertex>& vertices,
                                 std::span<const std::uint32_t> old_ring, float x, float v) {
  return wall_ring(n, k, vertices, old_ring, x, kSuppressorCircle, WallTexture{0.651855f, 0.347655f, v});
}

RingIndices suppressor_cap_ring(std::size_t n, std::size_t k, std::vector<StaticMeshVertex>& vertices,
                                std::span<const std::uint32_t> old_ring, float x) {
  return cap_ring(n, k, vertices, old_ring, x, kSuppressorCircle, CapTexture{0.573893f, 0.734049f, 0.085405f});
}

RingIndices muzzle_wall_ring(std::size_t n, std::size_t k, std::vector<StaticMeshVertex>& vertices,
                             std::span<const std::uint32_t> old_ring, float x, float v) {
  return wall_ring(n, k, vertices, old_ring, x, kMuzzleCircle, WallTexture{0.166015f, 0.17627001f, v});
}

RingIndices muzzle_cap_ring(std::size_t n, std::size_t k, std::vector<StaticMeshVertex>& vertices,
                            std::span<const std::uint32_t> old_ring) {
  return cap_ring(n, k, vertices, old_ring, kMuzzleCapX, kMuzzleCircle, CapTexture{0.03467f, 0.623045f, 0.02895f});
}

}  // namespace bs
