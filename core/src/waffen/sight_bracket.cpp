/*
 * Replaces the sight's coarse arch by one of n segments. The arch's triangles are picked out by
 * position, a common axis and two radii are fitted to their vertices, and the triangles are sorted
 * into four flanks and the vertices into four edges. Each edge becomes a profile, and each flank
 * is laid anew as a strip between the profiles of its two edges. Angle about the axis and distance
 * against one split radius decide throughout where a vertex belongs. All work is done on copies
 * until write_round_part, so a refusal leaves the mesh unchanged.
 */
#include "waffen/sight_bracket.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "vektor/vec3.h"
#include "waffen/ring_profile.h"
#include "waffen/ring_tools.h"

namespace bs {

namespace {

// Four flanks of four segments with two triangles each.
constexpr std::size_t kBracketTriangles = 32;
// Lies a little above the box's lower bound of 2.13: between the two, bracket vertices may be
// shared with other triangles.
constexpr float kFootLevel = 2.18f;
// Compared with the x part of a unit normal, so a face counts as front or back when its normal is
// within about 53 degrees of the x axis.
constexpr float kClassifyThreshold = 0.6f;
constexpr float kAngleTolerance = 0.5f;
constexpr float kXTolerance = 0.01f;
// Smaller than the match tolerance below: an end is moved only if it is off by more than this, and
// the vertices sitting on it are then found with the wider one.
constexpr float kSnapTolerance = 1e-5f;
constexpr float kMatchTolerance = 1e-4f;
constexpr float kLengthFloor = 1e-9f;

// The two orders belong together: side s lies between corners s and s + 1, the last one wrapping
// to corner 0. Vorn, at 1, lies between VornAussen and VornInnen. Reordering either list alone
// would lay strips between the wrong edges.
constexpr std::array<BracketSide, 4> kSides{BracketSide::Aussen, BracketSide::Vorn, BracketSide::Innen,
                                            BracketSide::Hinten};
constexpr std::array<BracketCorner, 4> kCorners{BracketCorner::HintenAussen, BracketCorner::VornAussen,
                                                BracketCorner::VornInnen, BracketCorner::HintenInnen};

// The value serves as an index into arrays of four and as the key of the profiles and samples, so
// the corners must be numbered 0 to 3.
std::uint8_t code(BracketCorner corner) { return static_cast<std::uint8_t>(corner); }

// Every corner of a bracket triangle lies in the box z >= 2.13, 4.4 <= x <= 6.4 (a coordinate
// that is not a number fails).
bool in_bracket_box(const StaticMeshVertex& v) { return v.z >= 2.13f && v.x >= 4.4f && v.x <= 6.4f; }

// The arch's axis, with the angle of a point in [-90, 270) so that an arch over the top never
// wraps.
struct Axis {
  float cy = 0;
  float cz = 0;

  float angle(const StaticMeshVertex& v) const {
    const float a = std::atan2(v.z - cz, v.y - cy) * kDegreesPerRadian;
    // -170 becomes 190, so an arch passing 180 degrees runs on from 170 to 190. The cut lies
    // straight down, at -90.
    return a < -90.0f ? a + 360.0f : a;
  }
  float distance(float y, float z) const {
    const float dy = y - cy;
    const float dz = z - cz;
    return std::sqrt(dy * dy + dz * dz);
  }
  float distance(const StaticMeshVertex& v) const { return distance(v.y, v.z); }
  // The unit vector from the axis towards (y, z), (0, 0) lengths floored.
  Vec3 radial(float y, float z) const {
    const Vec3 r{0, y - cy, z - cz};
    return r / std::max(length(r), kLengthFloor);
  }
};

// The factor -1 is there because the mesh's triangles are wound so that their cross product points
// into the body. A triangle without area gives the zero vector.
Vec3 outward_normal(const StaticMeshVertex& a, const StaticMeshVertex& b, const StaticMeshVertex& c) {
  const Vec3 p0 = position_of(a);
  const Vec3 n = cross(position_of(b) - p0, position_of(c) - p0) * -1.0f;
  return n / std::max(length(n), kLengthFloor);
}

Vec3 centroid(const StaticMeshVertex& a, const StaticMeshVertex& b, const StaticMeshVertex& c) {
  return (position_of(a) + position_of(b) + position_of(c)) / 3.0f;
}

std::array<std::uint16_t, 3> corners_of(std::span<const std::uint16_t> indices, std::size_t triangle) {
  return {indices[3 * triangle], indices[3 * triangle + 1], indices[3 * triangle + 2]};
}

// Step 5: cy the mean y; cz by least squares of d = a^2 + z^2 against z, the sums in f64.
Axis fit_circle(std::span<const StaticMeshVertex> points) {
  const auto m = static_cast<float>(points.size());
  float sum_y = 0;
  for (const StaticMeshVertex& p : points) sum_y += p.y;
  Axis axis;
  axis.cy = sum_y / m;
  double sz = 0, szz = 0, sd = 0, szd = 0;
  for (const StaticMeshVertex& p : points) {
    const float a = p.y - axis.cy;
    const double z = p.z;
    // A circle a^2 + (z - c)^2 = r^2 can be written d = 2c*z + (r^2 - c^2), a straight line in z
    // whose slope is twice the centre. With centre 3 and radius 1, the points z = 4, a = 0 and z =
    // 3, a = 1 give d = 16 and 10: slope 6, half of it 3.
    const double d = static_cast<double>(a) * a + z * z;
    sz += z;
    szz += z * z;
    sd += d;
    szd += z * d;
  }
  const double count = static_cast<double>(points.size());
  const double det = count * szz - sz * sz;
  // The determinant vanishes when all points have the same z; no slope exists then, and the mean z
  // is taken.
  axis.cz =
      std::fabs(det) < 1e-9 ? static_cast<float>(sz) / m : static_cast<float>((count * szd - sz * sd) / det * 0.5);
  return axis;
}

struct PointYZ {
  float y;
  float z;
};

// The sum of squared deviations of the distances from (cy, c) from their mean.
float spread_of(std::span<const PointYZ> points, float cy, float c) {
  if (points.empty()) return 0;
  const Axis axis{cy, c};
  std::vector<float> distances;
  float sum = 0;
  for (const PointYZ& p : points) {
    distances.push_back(axis.distance(p.y, p.z));
    sum += distances.back();
  }
  // The mean distance is the radius that fits these points best, so the search for the centre
  // needs no radius of its own.
  const float mean = sum / static_cast<float>(distances.size());
  float spread = 0;
  for (float d : distances) spread += (d - mean) * (d - mean);
  return spread;
}

float mean_distance(std::span<const PointYZ> points, const Axis& axis) {
  float sum = 0;
  for (const PointYZ& p : points) sum += axis.distance(p.y, p.z);
  return sum / static_cast<float>(points.size());
}

// Step 7: moves cz to where the outer and the inner points lie best on two circles.
float refine_cz(std::span<const PointYZ> outer, std::span<const PointYZ> inner, float cy, float cz) {
  // Outer and inner points are measured against their own means, so the two circles share a centre
  // but not a radius.
  const auto spread = [&](float c) { return spread_of(outer, cy, c) + spread_of(inner, cy, c); };
  float c = cz;
  float h = 0.25f;
  float best = spread(c);
  // The step is halved only when neither side is better, 15 times in all from 0.25 until it is
  // about 7.6e-6. Each move lowers `best`, so the search cannot swing back and forth. With NaN
  // spreads no comparison holds, the step just shrinks and cz is returned unchanged.
  while (h > 1e-5f) {
    const float c0 = c;
    const float lo = spread(c0 - h);
    const float hi = spread(c0 + h);
    const bool moved_down = lo < best;
    if (moved_down) c = c0 - h;
    // Both neighbours are measured from c0, so this overrides the move down if the upper one is
    // better still.
    if (hi < std::min(best, lo)) {
      c = c0 + h;
      best = hi;
    } else {
      best = std::min(best, lo);
      if (!moved_down) h *= 0.5f;
    }
  }
  return c;
}

std::unexpected<MeshError> too_few_supports(BracketCorner corner, std::size_t count) {
  return refuse_rebuild(fmt::format("Kante {} hat nur {} Stuetzstellen", bracket_corner_name(corner), count));
}

bool less_by_angle(const RingProfileKey& a, const RingProfileKey& b) { return less_nan_last(a.angle, b.angle); }

// Both comparisons go axis by axis, not by distance. A NaN component counts as no difference here,
// while in `within` it rules out a match.
bool differs(Vec3 a, Vec3 b, float tolerance) {
  return std::fabs(a.x - b.x) > tolerance || std::fabs(a.y - b.y) > tolerance || std::fabs(a.z - b.z) > tolerance;
}

bool within(Vec3 a, Vec3 b, float tolerance) {
  return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

// Kept by position and not by vertex number, because several vertices can sit on the same point
// and have to move together.
struct Move {
  Vec3 from;
  Vec3 to;
};

}  // namespace

std::string_view bracket_side_name(BracketSide side) {
  switch (side) {
    case BracketSide::Aussen:
      return "Aussen";
    case BracketSide::Vorn:
      return "Vorn";
    case BracketSide::Innen:
      return "Innen";
    case BracketSide::Hinten:
      return "Hinten";
  }
  return "?";
}

std::string_view bracket_corner_name(BracketCorner corner) {
  switch (corner) {
    case BracketCorner::HintenAussen:
      return "HintenAussen";
    case BracketCorner::VornAussen:
      return "VornAussen";
    case BracketCorner::VornInnen:
      return "VornInnen";
    case BracketCorner::HintenInnen:
      return "HintenInnen";
  }
  return "?";
}

std::expected<GentleRebuildSummary, MeshError> rebuild_sight_bracket(StaticMeshRecord& mesh, std::size_t n) {
  if (n < 8 || n > 160) return refuse_rebuild(fmt::format("{} Segmente: der Buegel braucht zwischen 8 und 160", n));
  // A reference, not a copy: it shows the old vertices up to the write-back and the grown list
  // afterwards.
  const std::vector<StaticMeshVertex>& vertices = mesh.vertices;
  // Only whole triples are triangles; a trailing rest is refused by the write-back.
  const std::size_t triangle_count = mesh.indices.size() / 3;
  const auto names_vertices = [&](const std::array<std::uint16_t, 3>& t) {
    return t[0] < vertices.size() && t[1] < vertices.size() && t[2] < vertices.size();
  };

  // Steps 2 to 4: the bracket's triangles, its vertices and its foot.
  std::vector<std::size_t> bracket;
  std::vector<bool> is_bracket(triangle_count, false);
  for (std::size_t t = 0; t < triangle_count; ++t) {
    const auto c = corners_of(mesh.indices, t);
    // The index check has to come first, since the box test reads the vertices.
    if (names_vertices(c) && in_bracket_box(vertices[c[0]]) && in_bracket_box(vertices[c[1]]) &&
        in_bracket_box(vertices[c[2]])) {
      bracket.push_back(t);
      is_bracket[t] = true;
    }
  }
  if (bracket.size() != kBracketTriangles) {
    return refuse_rebuild(
        fmt::format("Buegel hat {} statt {} Dreiecke -- Modell nicht wie erwartet", bracket.size(), kBracketTriangles));
  }
  // A set, so a vertex shared by several triangles counts once in the fit. Its ascending order
  // also makes the searches below settle on the lowest vertex number.
  std::set<std::uint32_t> bracket_set;
  for (std::size_t t : bracket) {
    for (std::uint16_t corner : corners_of(mesh.indices, t)) bracket_set.insert(corner);
  }
  for (std::size_t t = 0; t < triangle_count; ++t) {
    if (is_bracket[t]) continue;
    for (std::uint16_t corner : corners_of(mesh.indices, t)) {
      // A vertex used by both sides above the foot would tie other geometry to an arch that is
      // about to be replaced. The set holds only checked indices, so asking it first also guards
      // the read of z.
      if (bracket_set.contains(corner) && vertices[corner].z > kFootLevel) {
        return refuse_rebuild(fmt::format("Vertex {} haengt am Buegel und an Dreieck {}", corner, t));
      }
    }
  }
  const std::vector<std::uint32_t> set(bracket_set.begin(), bracket_set.end());

  // Steps 5 to 8: the arch's circle, the split between outer and inner points and the radii.
  std::vector<StaticMeshVertex> points;
  for (std::uint32_t v : set) points.push_back(vertices[v]);
  Axis axis = fit_circle(points);
  float smallest = axis.distance(points[0]);
  float largest = smallest;
  for (const StaticMeshVertex& p : points) {
    smallest = std::min(smallest, axis.distance(p));
    largest = std::max(largest, axis.distance(p));
  }
  // Halfway between the extremes: distances from 1.0 to 1.2 split at 1.1. The value is kept when
  // cz is refined below, and later tests compare distances from the refined axis with it.
  const float split = (smallest + largest) * 0.5f;
  std::vector<PointYZ> outer_points;
  std::vector<PointYZ> inner_points;
  for (const StaticMeshVertex& p : points) {
    (axis.distance(p) > split ? outer_points : inner_points).push_back({p.y, p.z});
  }
  // Must come before the radii, which are mean distances from the final axis.
  axis.cz = refine_cz(outer_points, inner_points, axis.cy, axis.cz);
  const float outer_radius = mean_distance(outer_points, axis);
  const float inner_radius = mean_distance(inner_points, axis);

  // Step 9: the flanks.
  std::array<std::vector<std::size_t>, 4> flanks;
  for (std::size_t t : bracket) {
    const auto c = corners_of(mesh.indices, t);
    const Vec3 normal = outward_normal(vertices[c[0]], vertices[c[1]], vertices[c[2]]);
    BracketSide side;
    if (normal.x > kClassifyThreshold) {
      side = BracketSide::Vorn;
    } else if (normal.x < -kClassifyThreshold) {
      side = BracketSide::Hinten;
    } else {
      // The remaining faces look away from the axis or towards it, judged at the triangle's
      // centre. A triangle without area has a dot product of 0 and lands in Innen.
      const Vec3 g = centroid(vertices[c[0]], vertices[c[1]], vertices[c[2]]);
      side = dot(normal, axis.radial(g.y, g.z)) > 0 ? BracketSide::Aussen : BracketSide::Innen;
    }
    flanks[static_cast<std::size_t>(side)].push_back(t);
  }
  for (BracketSide side : kSides) {
    if (flanks[static_cast<std::size_t>(side)].empty()) {
      return refuse_rebuild(fmt::format("Flanke {} ist leer", bracket_side_name(side)));
    }
  }

  // Step 10: the keys of the four edges.
  std::array<std::vector<RingProfileKey>, 4> keys;
  for (std::uint32_t v : set) {
    const float a = axis.angle(vertices[v]);
    const bool outer = axis.distance(vertices[v]) > split;
    const float x = vertices[v].x;
    float low = x;
    float high = x;
    // Collects the x range of the vertices at the same angle on the same side of the split, the
    // vertex itself included.
    for (std::uint32_t w : set) {
      if ((axis.distance(vertices[w]) > split) == outer && std::fabs(axis.angle(vertices[w]) - a) < kAngleTolerance) {
        low = std::min(low, vertices[w].x);
        high = std::max(high, vertices[w].x);
      }
    }
    // The vertex is in front if it lies nearer the upper end. With 4.5 and 6.3 at one angle, 6.3
    // has 1.8 > 0 and is front, 4.5 has 0 > 1.8 and is back. A vertex alone at its angle ties at 0
    // and counts as back.
    const bool front = std::fabs(x - low) > std::fabs(x - high);
    const BracketCorner edge = outer ? (front ? BracketCorner::VornAussen : BracketCorner::HintenAussen)
                                     : (front ? BracketCorner::VornInnen : BracketCorner::HintenInnen);
    std::vector<RingProfileKey>& edge_keys = keys[code(edge)];
    const bool known = std::any_of(edge_keys.begin(), edge_keys.end(),
                                   [&](const RingProfileKey& k) { return std::fabs(k.angle - a) < kAngleTolerance; });
    // Vertices doubled at one place would give the same support twice; the first one found
    // supplies angle and x.
    if (!known) edge_keys.push_back({a, x});
  }

  // Step 11: a profile per edge. Every edge bounds two flanks, so one without two keys could
  // carry no flank.
  RingProfiles profiles;
  for (BracketCorner corner : kCorners) {
    std::vector<RingProfileKey>& edge_keys = keys[code(corner)];
    if (edge_keys.size() < 2) return too_few_supports(corner, edge_keys.size());
    // The next step takes the first and last key as the two ends of the edge, which holds only
    // once they are sorted.
    std::stable_sort(edge_keys.begin(), edge_keys.end(), less_by_angle);
    const bool outer = corner == BracketCorner::HintenAussen || corner == BracketCorner::VornAussen;
    profiles[code(corner)] = RingProfile{edge_keys, outer ? outer_radius : inner_radius, axis.cy, axis.cz};
  }

  // Steps 12 and 13: the ends of the old edges, and whatever sits on them, onto the profiles.
  std::vector<Move> moves;
  for (const auto& [id, profile] : profiles) {
    for (const auto& [t, key] : {std::pair{0.0f, profile.keys.front()}, std::pair{1.0f, profile.keys.back()}}) {
      const auto end = std::find_if(set.begin(), set.end(), [&](std::uint32_t v) {
        return std::fabs(axis.angle(vertices[v]) - key.angle) < kAngleTolerance &&
               std::fabs(vertices[v].x - key.x) < kXTolerance;
      });
      // Without an old vertex at this end there is nothing to move.
      if (end == set.end()) continue;
      const Vec3 target = eval_ring_profile(profile, t);
      if (differs(target, position_of(vertices[*end]), kSnapTolerance))
        moves.push_back({position_of(vertices[*end]), target});
    }
  }
  std::vector<StaticMeshVertex> working = vertices;
  // Runs over all the mesh's vertices, not just the bracket's, so that other geometry touching an
  // end follows it and no gap opens. A vertex takes the first move that matches and is not moved
  // again.
  for (StaticMeshVertex& v : working) {
    const auto move = std::find_if(moves.begin(), moves.end(),
                                   [&](const Move& m) { return within(position_of(v), m.from, kMatchTolerance); });
    if (move == moves.end()) continue;
    v.x = move->to.x;
    v.y = move->to.y;
    v.z = move->to.z;
  }

  // Step 14: every flank anew between the profiles of its two edges.
  std::vector<std::uint64_t> added;
  std::vector<Triangle> triangles;
  // Four flanks of n segments, two triangles each: 64 for n = 8.
  triangles.reserve(8 * n);
  for (BracketSide side : kSides) {
    const auto s = static_cast<std::size_t>(side);
    const BracketCorner e1 = kCorners[s];
    const BracketCorner e2 = kCorners[(s + 1) % 4];
    RingSamples samples;
    std::set<std::uint16_t> seen;
    for (std::size_t t : flanks[s]) {
      for (std::uint16_t corner : corners_of(mesh.indices, t)) {
        // Corners shared by triangles of one flank are sampled once. A vertex used by two flanks
        // is still sampled in both, as `seen` starts empty for each.
        if (!seen.insert(corner).second) continue;
        const StaticMeshVertex& v = vertices[corner];
        const float a = axis.angle(v);
        const bool outer = axis.distance(v) > split;
        BracketCorner edge = e2;
        // The edges of the front and back flanks lie at different radii, so the split tells them
        // apart. Those of the outer and inner flanks share a radius and can only be told apart by
        // x.
        if (side == BracketSide::Vorn) {
          edge = outer ? BracketCorner::VornAussen : BracketCorner::VornInnen;
        } else if (side == BracketSide::Hinten) {
          edge = outer ? BracketCorner::HintenAussen : BracketCorner::HintenInnen;
        } else {
          const std::vector<RingProfileKey>& first_keys = profiles.at(code(e1)).keys;
          const auto key = std::find_if(first_keys.begin(), first_keys.end(), [&](const RingProfileKey& k) {
            return std::fabs(k.angle - a) < kAngleTolerance;
          });
          // A vertex belongs to the first edge if that edge has a key at its angle with the same x
          // to within 0.01; otherwise it stays with the second.
          if (key != first_keys.end() && std::fabs(key->x - v.x) <= kXTolerance) edge = e1;
        }
        samples[code(edge)].push_back(RingSample{a, v});
      }
    }
    for (auto& [id, list] : samples) {
      std::stable_sort(list.begin(), list.end(),
                       [](const RingSample& a, const RingSample& b) { return less_nan_last(a.angle, b.angle); });
    }
    // The map gains an entry only when an edge receives a sample, so a smaller size means that one
    // edge got none.
    if (samples.size() != 2) {
      return refuse_rebuild(
          fmt::format("Flanke {} liefert {} Kanten statt 2", bracket_side_name(side), samples.size()));
    }
    for (BracketCorner edge : {e1, e2}) {
      if (samples[code(edge)].size() < 2) return too_few_supports(edge, samples[code(edge)].size());
    }
    // The strip below reads entries 0 to n of both rings. Each edge is asked for twice over the
    // whole loop, once per adjoining flank and with that flank's own samples.
    const auto a = append_profile_ring(profiles, samples, n, code(e1), working, added);
    if (!a) return std::unexpected(a.error());
    const auto b = append_profile_ring(profiles, samples, n, code(e2), working, added);
    if (!b) return std::unexpected(b.error());
    for (std::size_t i = 0; i < n; ++i) {
      // Each segment is a quad cut along the diagonal from point i of the first ring to point i +
      // 1 of the second.
      for (Triangle t : {Triangle{(*a)[i], (*a)[i + 1], (*b)[i + 1]}, Triangle{(*a)[i], (*b)[i + 1], (*b)[i]}}) {
        const Vec3 p0 = position_of(working[t[0]]);
        const Vec3 p1 = position_of(working[t[1]]);
        const Vec3 p2 = position_of(working[t[2]]);
        // The direction the face should look: along x for front and back, away from the axis or
        // towards it for the others.
        Vec3 expected{side == BracketSide::Vorn ? 1.0f : -1.0f, 0, 0};
        if (side == BracketSide::Aussen || side == BracketSide::Innen) {
          const Vec3 g = (p0 + p1 + p2) / 3.0f;
          expected = axis.radial(g.y, g.z) * (side == BracketSide::Aussen ? 1.0f : -1.0f);
        }
        // Keeps the winding outward_normal relies on, with the cross product pointing inwards;
        // swapping two corners turns a triangle that came out the other way.
        if (dot(cross(p1 - p0, p2 - p0), expected) > 0) std::swap(t[1], t[2]);
        triangles.push_back(t);
      }
    }
  }

  // Steps 15 and 16.
  GentleRebuildSummary summary{mesh.vertices.size(), 0, triangle_count, 0, 4, n};
  // The bracket's slots were gathered in ascending order. The first 32 new triangles take them and
  // the other 8n - 32 are appended, 32 more for n = 8.
  if (auto written = write_round_part(mesh, std::move(working), triangles, bracket); !written) {
    return std::unexpected(written.error());
  }
  summary.vertices_after = mesh.vertices.size();
  summary.triangles_after = mesh.indices.size() / 3;
  return summary;
}

}  // namespace bs
