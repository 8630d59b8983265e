/*
 * Replaces the six-sided barrel end of a rifle mesh, a tube closed by a cone to one tip point,
 * with one of n sides. Vertices are grouped by their x, ordered around the axis and compared with
 * the expected shape before the part's triangles are looked up. New rings then grow in a copy of
 * the vertex list, and the mesh is changed by the single write at the end. The tip is kept as it
 * is and gets n triangles in place of six.
 */
#include "waffen/rifle_muzzle.h"

#include <fmt/format.h>

#include <cmath>
#include <set>
#include <vector>

#include "waffen/ring_generators.h"
#include "waffen/ring_tools.h"

namespace bs {

namespace {

constexpr float kCy = 0.0f;
constexpr float kCz = 5.415f;
constexpr float kXA = 20.039f;
constexpr float kXB = 31.828f;
constexpr float kXTip = 32.076f;
constexpr float kWallVA = 0.99951f;
constexpr float kWallVB = 0.847655f;
// Six sides of two triangles and six cone triangles to the tip: 12 + 6 = 18.
constexpr std::size_t kOldTriangles = 18;

// The values are places in the vertex list. The six-sided shape has 7 points in each wall ring,
// with the seam point twice, and 6 in the cap; `tips` may hold more than one point.
struct MuzzleGroups {
  std::vector<std::uint32_t> ring_a;
  std::vector<std::uint32_t> ring_b;
  std::vector<std::uint32_t> cap;
  std::vector<std::uint32_t> tips;
};

// The groups go by x alone (first match wins); at the front the wall is told from the cap by
// its v.
MuzzleGroups group_vertices(std::span<const StaticMeshVertex> vertices) {
  // There is no test of the radius, so a vertex elsewhere in the frame at one of these x values
  // joins a group and can make the counts fail. The front ring and the tip are 0.248 apart, far
  // more than the tolerance of 0.01, so no vertex fits both.
  MuzzleGroups groups;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const StaticMeshVertex& vertex = vertices[i];
    const auto number = static_cast<std::uint32_t>(i);
    if (std::fabs(vertex.x - kXA) < 0.01f) {
      groups.ring_a.push_back(number);
    } else if (std::fabs(vertex.x - kXB) < 0.01f) {
      (std::fabs(vertex.v - kWallVB) < 0.025f ? groups.ring_b : groups.cap).push_back(number);
    } else if (std::fabs(vertex.x - kXTip) < 0.01f) {
      groups.tips.push_back(number);
    }
  }
  return groups;
}

std::expected<void, std::string> check_order(const MuzzleGroups& groups, std::span<const StaticMeshVertex> vertices) {
  // Needs six entries or more in both wall rings, which the caller's size test ensures. The
  // seventh is the seam point again and is left out.
  const auto first_six = [](const std::vector<std::uint32_t>& ring) { return std::span(ring).first(6); };
  if (auto ok = check_ring_order("Ring A", first_six(groups.ring_a), vertices, kCy, kCz); !ok) return ok;
  if (auto ok = check_ring_order("Ring B", first_six(groups.ring_b), vertices, kCy, kCz); !ok) return ok;
  return check_ring_order("Deckel", groups.cap, vertices, kCy, kCz);
}

}  // namespace

std::expected<GentleRebuildSummary, MeshError> rebuild_rifle_muzzle(StaticMeshRecord& mesh, std::size_t n) {
  if (!is_rebuild_side_count(n)) {
    return refuse_rebuild(fmt::format(
        "{} Seiten: beim schonenden Umbau muss die Seitenzahl ein Vielfaches von {} zwischen 12 und 96 sein", n, 6));
  }
  GentleRebuildSummary summary;
  summary.sides_before = count_rifle_ring_sides(mesh, kXA);
  summary.vertices_before = mesh.vertices.size();
  summary.triangles_before = mesh.indices.size() / 3;
  const std::size_t k = n / 6;

  MuzzleGroups groups = group_vertices(mesh.vertices);
  // Has to come before `back()` below, which needs a non-empty list.
  if (groups.tips.empty()) return refuse_rebuild("Spitze fehlt");
  if (groups.ring_a.size() != 7 || groups.ring_b.size() != 7 || groups.cap.size() != 6) {
    return refuse_rebuild(fmt::format("Muendung sieht nicht aus wie erwartet (Ring A {}, Ring B {}, Deckel {})",
                                      groups.ring_a.size(), groups.ring_b.size(), groups.cap.size()));
  }
  // Of several tip points the one with the highest number gets the new cone triangles.
  const auto tip = static_cast<std::uint16_t>(groups.tips.back());
  sort_by_u(groups.ring_a, mesh.vertices);
  sort_by_u(groups.ring_b, mesh.vertices);
  sort_by_angle_key(groups.cap, mesh.vertices, kCy, kCz);
  if (auto ok = check_order(groups, mesh.vertices); !ok) return refuse_rebuild(ok.error());

  std::set<std::uint32_t> part;
  // All tip points belong to the part, not just the chosen one; otherwise an old triangle on
  // another tip point would count as mixed.
  for (const auto* group : {&groups.ring_a, &groups.ring_b, &groups.cap, &groups.tips}) {
    part.insert(group->begin(), group->end());
  }
  const auto slots = part_triangle_slots(mesh.indices, part);
  if (!slots) return refuse_rebuild(fmt::format("Dreieck {} mischt Rohr und uebrigen Rahmen", slots.error()));
  if (slots->size() != kOldTriangles)
    return refuse_rebuild(fmt::format("{} Rohrdreiecke statt {}", slots->size(), kOldTriangles));

  // The three calls append to this copy in turn, so a refused write leaves the mesh's own list as
  // it was.
  std::vector<StaticMeshVertex> vertices = mesh.vertices;
  const RingIndices a = muzzle_wall_ring(n, k, vertices, groups.ring_a, kXA, kWallVA);
  const RingIndices b = muzzle_wall_ring(n, k, vertices, groups.ring_b, kXB, kWallVB);
  const RingIndices c = muzzle_cap_ring(n, k, vertices, groups.cap);

  std::vector<Triangle> triangles;
  // Two triangles per side for the wall and one for the cone: 72 for n = 24.
  triangles.reserve(3 * n);
  for (std::size_t j = 0; j < n; ++j) {
    // Place j + 1 reaches n on the last side, where the wall rings hold the second seam point with
    // its own u.
    triangles.push_back({b[j + 1], b[j], a[j]});
    triangles.push_back({a[j], a[j + 1], b[j + 1]});
  }
  // The cap ring has n points and no second seam point, so the last triangle wraps around: for n =
  // 12 it is {c[11], c[0], tip}.
  for (std::size_t i = 0; i < n; ++i) triangles.push_back({c[i], c[(i + 1) % n], tip});

  if (auto written = write_round_part(mesh, std::move(vertices), triangles, *slots); !written) {
    return std::unexpected(written.error());
  }
  // Read from the written mesh, so these numbers are what was stored.
  summary.vertices_after = mesh.vertices.size();
  summary.triangles_after = mesh.indices.size() / 3;
  summary.sides_after = count_rifle_ring_sides(mesh, kXA);
  return summary;
}

}  // namespace bs
