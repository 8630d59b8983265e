#include "waffen/da_suppressor.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "staticmesh/geometry_replace.h"
#include "vektor/vec3.h"
#include "waffen/ring_tools.h"

namespace bs {

namespace {

constexpr std::size_t kSides = 24;
constexpr std::size_t kRingPoints = kSides + 1;  // the last point closes the seam with its own u
constexpr std::size_t kRings = 8;
constexpr std::size_t kNewVertices = kRings * kRingPoints + 2;
constexpr std::size_t kNewTriangles = 8 * kSides;
// The most vertices a part may have so that the new ones still take 16-bit indices.
constexpr std::size_t kMaxPartVertices = 65'536 - kNewVertices;

constexpr float kLowest = -3.4028235e38f;
constexpr float kBodyRadius = 1.92f;
constexpr float kRearRadius = 0.8f;
constexpr float kFrontRadius = 1.45f;
constexpr float kRearConeLength = 0.4f;
constexpr float kFrontConeLength = 0.28f;
constexpr float kMinimumEnd = 32.08f;
constexpr float kFrameBodyRadius = 2.42f;  // farther out than this is the frame, not the barrel
constexpr float kStartGap = 0.35f;
constexpr float kPullMargin = 0.12f;
constexpr float kSmallestPulledRadius = 0.05f;
constexpr float kLongestPull = 0.5f;
constexpr float kBarrelRadius = 1.5f;
constexpr float kBarrelInnerRadius = 0.4f;
constexpr float kBarrelLength = 5.0f;
constexpr std::size_t kTexturedBarrelMinimum = 7;  // more barrel vertices than this give the texture span

// The unit normals of the two cones, as (along x, outwards).
constexpr float kRearConeAlong = -0.9417419f;
constexpr float kRearConeOut = 0.3363364f;
constexpr float kFrontConeAlong = 0.8591015f;
constexpr float kFrontConeOut = 0.5118052f;

// The largest x; a NaN x never wins.
float front_of(std::span<const StaticMeshVertex> vertices) {
  float front = kLowest;
  for (const StaticMeshVertex& v : vertices) {
    if (v.x > front) front = v.x;
  }
  return front;
}

struct TextureSpan {
  float umin = std::numeric_limits<float>::infinity();
  float umax = -std::numeric_limits<float>::infinity();
  float vmin = std::numeric_limits<float>::infinity();
  float vmax = -std::numeric_limits<float>::infinity();

  void take(const StaticMeshVertex& v) {
    umin = std::min(umin, v.u);
    umax = std::max(umax, v.u);
    vmin = std::min(vmin, v.v);
    vmax = std::max(vmax, v.v);
  }
};

// The texture range of the barrel when enough of it is there, else of the whole part, so the
// new body samples the barrel's metal.
TextureSpan texture_span(std::span<const StaticMeshVertex> vertices, float front, float cy, float cz) {
  TextureSpan barrel;
  std::size_t count = 0;
  for (const StaticMeshVertex& v : vertices) {
    const float r = axis_distance(v, cy, cz);
    if (r > kBarrelInnerRadius && r < kBarrelRadius && v.x > front - kBarrelLength) {
      barrel.take(v);
      ++count;
    }
  }
  if (count > kTexturedBarrelMinimum) return barrel;
  TextureSpan all;
  for (const StaticMeshVertex& v : vertices) all.take(v);
  return all;
}

struct Ring {
  float x = 0;
  float radius = 0;
  float v = 0;
  float along = 0;  // the normal: along x, and outwards (times cos, sin of the angle)
  float out = 0;
};

std::array<Ring, kRings> body_rings(float x0, float x1, const TextureSpan& span) {
  const float length = span.vmax - span.vmin;
  const float rear_v = span.vmin + 0.08f * length;
  const float front_v = span.vmin + 0.9f * length;
  const float rear_x = x0 + kRearConeLength;
  const float front_x = x1 - kFrontConeLength;
  return {{
      {x0, kRearRadius, span.vmin, -1.0f, 0.0f},
      {x0, kRearRadius, span.vmin, kRearConeAlong, kRearConeOut},
      {rear_x, kBodyRadius, rear_v, kRearConeAlong, kRearConeOut},
      {rear_x, kBodyRadius, rear_v, 0.0f, 1.0f},
      {front_x, kBodyRadius, front_v, 0.0f, 1.0f},
      {front_x, kBodyRadius, front_v, kFrontConeAlong, kFrontConeOut},
      {x1, kFrontRadius, span.vmax, kFrontConeAlong, kFrontConeOut},
      {x1, kFrontRadius, span.vmax, 1.0f, 0.0f},
  }};
}

// A new vertex with the template's packed vectors and a tangent frame about `normal`.
StaticMeshVertex new_vertex(const StaticMeshVertex& model, Vec3 position, float u, float v, Vec3 normal) {
  StaticMeshVertex vertex = model;
  vertex.u = u;
  vertex.v = v;
  vertex.x = position.x;
  vertex.y = position.y;
  vertex.z = position.z;
  rebuild_tangent_frame(vertex, normal);
  return vertex;
}

std::vector<StaticMeshVertex> body_vertices(const StaticMeshVertex& model, const std::array<Ring, kRings>& rings,
                                            float cy, float cz, const TextureSpan& span) {
  constexpr float kTwoPi = 6.2831855f;
  std::vector<StaticMeshVertex> vertices;
  vertices.reserve(kNewVertices);
  for (const Ring& ring : rings) {
    for (std::size_t k = 0; k < kRingPoints; ++k) {
      // The seam point takes the angle of point 0, so the two lie on one position.
      const float theta = kTwoPi * static_cast<float>(k % kSides) / static_cast<float>(kSides);
      const float c = std::cos(theta);
      const float s = std::sin(theta);
      const float u = span.umin + static_cast<float>(k) / static_cast<float>(kSides) * (span.umax - span.umin);
      vertices.push_back(new_vertex(model, {ring.x, cy + ring.radius * c, cz + ring.radius * s}, u, ring.v,
                                    {ring.along, ring.out * c, ring.out * s}));
    }
  }
  const float u_middle = (span.umin + span.umax) / 2.0f;
  vertices.push_back(new_vertex(model, {rings.front().x, cy, cz}, u_middle, span.vmin, {-1.0f, 0.0f, 0.0f}));
  vertices.push_back(new_vertex(model, {rings.back().x, cy, cz}, u_middle, span.vmax, {1.0f, 0.0f, 0.0f}));
  return vertices;
}

std::vector<std::uint16_t> body_indices(std::size_t first) {
  const auto ring = [first](std::size_t j, std::size_t k) {
    return static_cast<std::uint16_t>(first + kRingPoints * (j - 1) + k);
  };
  const auto rear_centre = static_cast<std::uint16_t>(first + kRings * kRingPoints);
  const auto front_centre = static_cast<std::uint16_t>(rear_centre + 1);
  std::vector<std::uint16_t> indices;
  indices.reserve(3 * kNewTriangles);
  for (std::size_t k = 0; k < kSides; ++k) {
    // The rear cone (rings 2-3), the body (4-5), the front cone (6-7), then both caps.
    for (const std::size_t j : {2u, 4u, 6u}) {
      indices.insert(indices.end(), {ring(j, k), ring(j + 1, k), ring(j, k + 1)});
      indices.insert(indices.end(), {ring(j, k + 1), ring(j + 1, k), ring(j + 1, k + 1)});
    }
    indices.insert(indices.end(), {ring(8, k), front_centre, ring(8, k + 1)});
    indices.insert(indices.end(), {ring(1, k + 1), rear_centre, ring(1, k)});
  }
  return indices;
}

struct PullCount {
  std::size_t pulled = 0;
  std::size_t standing = 0;
  float largest = 0;
};

// Moves the points that stick out through the body onto a radius just inside it. Points that
// share a position get the same numbers, so they move together and each counts on its own.
PullCount pull_in(std::span<StaticMeshVertex> vertices, float x0, float x1, float cy, float cz) {
  PullCount count;
  for (StaticMeshVertex& v : vertices) {
    if (!(v.x >= x0 && v.x <= x1)) continue;
    const float profile = suppressor_profile_radius(v.x, x0, x1);
    const float distance = axis_distance(v, cy, cz);
    if (!(distance > profile)) continue;
    const float target = std::max(profile - kPullMargin, kSmallestPulledRadius);
    const float pull = distance - target;
    if (pull > kLongestPull) {
      ++count.standing;
      continue;
    }
    const float scale = target / distance;
    v.y = cy + (v.y - cy) * scale;
    v.z = cz + (v.z - cz) * scale;
    ++count.pulled;
    count.largest = std::max(count.largest, pull);
  }
  return count;
}

// The section whose material the suppressor takes: the one with the most barrel triangles (the
// earlier on a tie); without any, the one with the most triangles (the later on a tie).
std::size_t barrel_section(const DaPart& part, float front, float cy, float cz) {
  const auto on_barrel = [&](std::uint16_t index) {
    if (index >= part.vertices.size()) return false;
    const StaticMeshVertex& v = part.vertices[index];
    return v.x > front - kBarrelLength && axis_distance(v, cy, cz) < kBarrelRadius;
  };
  const std::size_t triangles = part.indices.size() / 3;
  std::size_t best = 0;
  std::size_t best_count = 0;
  std::size_t first = 0;
  for (std::size_t s = 0; s < part.sections.size(); ++s) {
    const std::size_t end = std::min(triangles, first + part.sections[s].triangles);
    std::size_t count = 0;
    for (std::size_t t = first; t < end; ++t) {
      if (on_barrel(part.indices[3 * t]) && on_barrel(part.indices[3 * t + 1]) && on_barrel(part.indices[3 * t + 2])) {
        ++count;
      }
    }
    if (count > best_count) {
      best = s;
      best_count = count;
    }
    first = end;
  }
  if (best_count > 0) return best;
  for (std::size_t s = 0; s < part.sections.size(); ++s) {
    if (part.sections[s].triangles >= part.sections[best].triangles) best = s;
  }
  return best;
}

}  // namespace

std::vector<StaticMeshVertex> vertices_near_front_end(std::span<const StaticMeshVertex> vertices, float front) {
  std::vector<StaticMeshVertex> near;
  for (const StaticMeshVertex& v : vertices) {
    if (v.x > front - 1.0f) near.push_back(v);
  }
  return near;
}

float suppressor_profile_radius(float x, float x0, float x1) {
  if (x >= x0 && x < x0 + kRearConeLength) {
    return kRearRadius + (x - x0) * (kBodyRadius - kRearRadius) / kRearConeLength;
  }
  const float front_cone = x1 - kFrontConeLength;
  if (x > front_cone) return kBodyRadius + (x - front_cone) * (kFrontRadius - kBodyRadius) / kFrontConeLength;
  return kBodyRadius;
}

std::expected<SuppressorReport, std::string> build_suppressor(DaPart& part) {
  if (part.sections.empty()) return std::unexpected(std::string("Schalldaempfer: Teil ohne Section"));
  if (part.vertices.size() > kMaxPartVertices) {
    return std::unexpected(
        fmt::format("Schalldaempfer: {} Vertices, kein Platz fuer {} weitere", part.vertices.size(), kNewVertices));
  }

  const float front = front_of(part.vertices);
  const std::vector<StaticMeshVertex> near = vertices_near_front_end(part.vertices, front);
  float sum_y = 0;
  float sum_z = 0;
  for (const StaticMeshVertex& v : near) {
    sum_y += v.y;
    sum_z += v.z;
  }
  const auto divisor = static_cast<float>(std::max<std::size_t>(near.size(), 1));
  const float cy = sum_y / divisor;
  const float cz = sum_z / divisor;

  const float x1 = std::max(front + 0.5f, kMinimumEnd);
  float frame_end = kLowest;
  bool frame_found = false;
  for (const StaticMeshVertex& v : part.vertices) {
    if (axis_distance(v, cy, cz) > kFrameBodyRadius) {
      frame_found = true;
      if (v.x > frame_end) frame_end = v.x;
    }
  }
  // Without a wide frame body the start would lie at about -3.4e38, a body 1e38 long.
  if (!frame_found) return std::unexpected(std::string("Schalldaempfer: kein Rahmenteil breiter als 2.42"));
  const float x0 = frame_end + kStartGap;

  const TextureSpan span = texture_span(part.vertices, front, cy, cz);
  const PullCount pulls = pull_in(part.vertices, x0, x1, cy, cz);
  const std::size_t chosen = barrel_section(part, front, cy, cz);
  std::string material = part.sections[chosen].material;

  const std::size_t first = part.vertices.size();
  const StaticMeshVertex model = part.vertices.back();
  const std::vector<StaticMeshVertex> vertices = body_vertices(model, body_rings(x0, x1, span), cy, cz, span);
  const std::vector<std::uint16_t> indices = body_indices(first);
  part.vertices.insert(part.vertices.end(), vertices.begin(), vertices.end());
  part.indices.insert(part.indices.end(), indices.begin(), indices.end());
  part.sections.push_back({static_cast<std::uint32_t>(kNewTriangles), material});

  return SuppressorReport{std::move(material), cy, cz, kNewVertices, kNewTriangles, pulls.pulled,
                          pulls.standing,      x0, x1, kBodyRadius,  pulls.largest};
}

std::string display_suppressor_report(const SuppressorReport& r) {
  return fmt::format(
      "Schalldaempfer: x {:.2f}..{:.2f}, r {:.2f} um y {:.2f} z {:.2f}, {} Seiten, +{} Vertices / +{} Dreiecke auf {}; "
      "{} Punkte eingezogen (hoechstens {:.2f}), {} stehengeblieben",
      r.x0, r.x1, r.radius, r.cy, r.cz, kSides, r.vertices_added, r.triangles_added, r.material, r.pulled_in,
      r.largest_pull, r.left_standing);
}

}  // namespace bs
