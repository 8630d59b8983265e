/*
 * Evaluates a ring whose axial position varies with the angle, and lays new vertices along it.
 * `append_profile_ring` steps evenly from the first key's angle to the last, takes each position
 * from `eval_ring_profile` and mixes texture coordinates and packed vectors from the two samples
 * around the same angle. Keys shape the ring and samples colour it, so the two lists need not
 * share angles.
 */
#include "waffen/ring_profile.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "waffen/ring_tools.h"

namespace bs {

namespace {

// Clamps to [0, 1]; a NaN stays NaN, as the comparisons leave it.
float clamp01(float s) { return std::clamp(s, 0.0f, 1.0f); }

std::unexpected<MeshError> too_few_supports(std::uint8_t ring_id, std::size_t count) {
  return std::unexpected(MeshError::format(fmt::format("Kante {} hat nur {} Stuetzstellen", ring_id, count)));
}

}  // namespace

Vec3 eval_ring_profile(const RingProfile& profile, float t) {
  const std::vector<RingProfileKey>& keys = profile.keys;
  const std::size_t m = keys.size();
  const float alpha = keys[0].angle + t * (keys[m - 1].angle - keys[0].angle);
  float x = keys[0].x;
  if (m > 1) {
    // The last span is the default, as no key lies beyond the end angle: at t = 1, s becomes 1 and
    // x is the last key's.
    std::size_t d = m - 2;
    for (std::size_t j = 0; j < m; ++j) {
      // The first key past alpha closes the span. With keys at 0, 45, 90 and 180, alpha 67.5 stops
      // at j = 2, giving d = 1 and s = 0.5.
      if (keys[j].angle > alpha) {
        d = j == 0 ? 0 : j - 1;
        break;
      }
    }
    const float s = clamp01((alpha - keys[d].angle) / (keys[d + 1].angle - keys[d].angle));
    const float p1 = keys[d].x;
    const float p2 = keys[d + 1].x;
    const float p0 = d == 0 ? 2.0f * p1 - p2 : keys[d - 1].x;
    const float p3 = d + 2 == m ? 2.0f * p2 - p1 : keys[d + 2].x;
    x = 0.5f * (2.0f * p1 + (p2 - p0) * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * s * s +
                (3.0f * p1 - p0 - 3.0f * p2 + p3) * s * s * s);
  }
  const float radians = alpha * kRadiansPerDegree;
  return {x, profile.cy + profile.radius * std::cos(radians), profile.cz + profile.radius * std::sin(radians)};
}

std::expected<std::vector<std::uint16_t>, MeshError> append_profile_ring(const RingProfiles& profiles,
                                                                        const RingSamples& samples,
                                                                        std::size_t segments, std::uint8_t ring_id,
                                                                        std::vector<StaticMeshVertex>& vertices,
                                                                        std::vector<std::uint64_t>& new_vertices) {
  const auto profile_at = profiles.find(ring_id);
  if (profile_at == profiles.end() || profile_at->second.keys.empty()) return too_few_supports(ring_id, 0);
  const auto samples_at = samples.find(ring_id);
  if (samples_at == samples.end()) return too_few_supports(ring_id, 0);
  const std::vector<RingSample>& ring = samples_at->second;
  if (ring.size() < 2) return too_few_supports(ring_id, ring.size());

  const RingProfile& profile = profile_at->second;
  const float first = profile.keys.front().angle;
  const float last = profile.keys.back().angle;
  std::vector<std::uint16_t> result;
  // Both ends are included, hence one vertex more than segments; `segments` is a divisor and must
  // be at least 1.
  for (std::size_t i = 0; i <= segments; ++i) {
    const float w = static_cast<float>(i) / static_cast<float>(segments);
    const float alpha = first + w * (last - first);
    // The loop tests the pairs before the last one, which is the default; with two samples it
    // doesn't run. An alpha on a sample takes the pair ending there, with s = 1.
    std::size_t j = ring.size() - 2;
    for (std::size_t candidate = 0; candidate + 3 <= ring.size(); ++candidate) {
      if (!(alpha > ring[candidate + 1].angle)) {
        j = candidate;
        break;
      }
    }
    const RingSample& a = ring[j];
    const RingSample& b = ring[j + 1];
    const float s = clamp01((alpha - a.angle) / (b.angle - a.angle));
    // w serves as t, so the position lies at the same alpha that chose the samples.
    const Vec3 position = eval_ring_profile(profile, w);
    StaticMeshVertex vertex;
    vertex.u = a.vertex.u + s * (b.vertex.u - a.vertex.u);
    vertex.v = a.vertex.v + s * (b.vertex.v - a.vertex.v);
    vertex.x = position.x;
    vertex.y = position.y;
    vertex.z = position.z;
    set_packed_frame(vertex, interpolate_packed_normals(packed_frame(a.vertex), packed_frame(b.vertex), s));
    // The size before the push_back is the new vertex's number, so both lists are filled first.
    new_vertices.push_back(vertices.size());
    result.push_back(static_cast<std::uint16_t>(vertices.size()));
    vertices.push_back(vertex);
  }
  return result;
}

}  // namespace bs
