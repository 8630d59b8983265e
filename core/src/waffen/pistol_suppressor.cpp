/*
 * Replaces the six-sided pistol suppressor in a mesh with one of n sides. Vertices are sorted into
 * four rings by position, the rings are ordered and compared with the expected shape, and the
 * triangles between them are looked up. The new rings are then appended to a copy of the vertex
 * list and joined by new triangles, and one final call writes both into the mesh. The steps before
 * that call only read the mesh, so any refusal leaves it unchanged.
 */
#include "waffen/pistol_suppressor.h"

#include <fmt/format.h>

#include <cmath>
#include <set>
#include <vector>

#include "waffen/ring_generators.h"
#include "waffen/ring_tools.h"

namespace bs {

namespace {

constexpr float kCy = 0.0042f;
constexpr float kCz = 4.5661f;
constexpr float kRadius = 1.5909f;
constexpr float kXA = 14.658f;
constexpr float kXB = 28.796f;
constexpr float kWallVA = 0.99951f;
constexpr float kWallVB = 0.5f;
// Six sides of two triangles make 12, and two fans over six points make 4 each: 12 + 8 = 20.
constexpr std::size_t kOldTriangles = 20;

// The values are places in the mesh's vertex list. A wall ring of the six-sided shape has 7
// entries, because the seam point occurs twice with different u; a cap has 6.
struct SuppressorRings {
  std::vector<std::uint32_t> wall_a;
  std::vector<std::uint32_t> wall_b;
  std::vector<std::uint32_t> cap_a;
  std::vector<std::uint32_t> cap_b;
};

// Only vertices on the suppressor's circle take part; at each end the wall's are told from the
// cap's by their v.
SuppressorRings group_vertices(std::span<const StaticMeshVertex> vertices) {
  SuppressorRings rings;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const StaticMeshVertex& vertex = vertices[i];
    const float dy = vertex.y - kCy;
    const float dz = vertex.z - kCz;
    // Written as a negated comparison so that a NaN distance is skipped too.
    if (!(std::fabs(std::sqrt(dy * dy + dz * dz) - kRadius) < 0.02f)) continue;
    const auto number = static_cast<std::uint32_t>(i);
    if (std::fabs(vertex.x - kXA) < 0.01f) {
      (std::fabs(vertex.v - kWallVA) < 0.025f ? rings.wall_a : rings.cap_a).push_back(number);
    } else if (std::fabs(vertex.x - kXB) < 0.01f) {
      (std::fabs(vertex.v - kWallVB) < 0.025f ? rings.wall_b : rings.cap_b).push_back(number);
    }
  }
  return rings;
}

std::expected<void, std::string> check_order(const SuppressorRings& rings, std::span<const StaticMeshVertex> vertices) {
  // `first(6)` needs at least six entries, so the ring sizes must be confirmed before this is
  // called. The seventh wall point repeats the seam's angle and would not fit the even steps of 60
  // degrees.
  const auto first_six = [](const std::vector<std::uint32_t>& ring) { return std::span(ring).first(6); };
  if (auto ok = check_ring_order("Wand A", first_six(rings.wall_a), vertices, kCy, kCz); !ok) return ok;
  if (auto ok = check_ring_order("Wand B", first_six(rings.wall_b), vertices, kCy, kCz); !ok) return ok;
  if (auto ok = check_ring_order("Deckel A", rings.cap_a, vertices, kCy, kCz); !ok) return ok;
  return check_ring_order("Deckel B", rings.cap_b, vertices, kCy, kCz);
}

}  // namespace

std::expected<GentleRebuildSummary, MeshError> rebuild_pistol_suppressor(StaticMeshRecord& mesh, std::size_t n) {
  if (!is_rebuild_side_count(n)) {
    return refuse_rebuild(fmt::format("{} Seiten: muss ein Vielfaches von {} zwischen 12 und 96 sein", n, 6));
  }
  GentleRebuildSummary summary;
  // The counts before the rebuild are taken now, because the write at the end changes the mesh
  // they are read from.
  summary.sides_before = count_pistol_ring_sides(mesh);
  summary.vertices_before = mesh.vertices.size();
  summary.triangles_before = mesh.indices.size() / 3;
  // The number of new sides per old side: 24 sides give 4, so every fourth point of a new ring is
  // an old one.
  const std::size_t k = n / 6;

  SuppressorRings rings = group_vertices(mesh.vertices);
  if (rings.wall_a.size() != 7 || rings.wall_b.size() != 7 || rings.cap_a.size() != 6 || rings.cap_b.size() != 6) {
    return refuse_rebuild(
        fmt::format("Pistolendaempfer sieht nicht aus wie erwartet (Wand A {}, Wand B {}, Deckel A {}, Deckel B {})",
                    rings.wall_a.size(), rings.wall_b.size(), rings.cap_a.size(), rings.cap_b.size()));
  }
  // Walls are sorted by u, since the two seam points share one angle and only u tells them apart.
  // Caps have no such pair and go by angle.
  sort_by_u(rings.wall_a, mesh.vertices);
  sort_by_u(rings.wall_b, mesh.vertices);
  sort_by_angle_key(rings.cap_a, mesh.vertices, kCy, kCz);
  sort_by_angle_key(rings.cap_b, mesh.vertices, kCy, kCz);
  if (auto ok = check_order(rings, mesh.vertices); !ok) return refuse_rebuild(ok.error());

  std::set<std::uint32_t> part;
  for (const auto* ring : {&rings.wall_a, &rings.wall_b, &rings.cap_a, &rings.cap_b})
    part.insert(ring->begin(), ring->end());
  // A triangle with corners both inside and outside the part is an error, as it would be torn when
  // the part is replaced.
  const auto slots = part_triangle_slots(mesh.indices, part);
  if (!slots) return refuse_rebuild(fmt::format("Dreieck {} mischt Daempfer und Rahmen", slots.error()));
  if (slots->size() != kOldTriangles) {
    return refuse_rebuild(fmt::format("{} Daempferdreiecke statt {}", slots->size(), kOldTriangles));
  }

  // The ring calls append to this copy, n - 6 points each, so their order fixes the numbers of the
  // new vertices: for n = 24 that is 4 times 18, or 72.
  std::vector<StaticMeshVertex> vertices = mesh.vertices;
  const RingIndices wa = suppressor_wall_ring(n, k, vertices, rings.wall_a, kXA, kWallVA);
  const RingIndices wb = suppressor_wall_ring(n, k, vertices, rings.wall_b, kXB, kWallVB);
  const RingIndices da = suppressor_cap_ring(n, k, vertices, rings.cap_a, kXA);
  const RingIndices db = suppressor_cap_ring(n, k, vertices, rings.cap_b, kXB);

  std::vector<Triangle> triangles;
  // 2n wall triangles and n - 2 for each cap: 92 for n = 24.
  triangles.reserve(4 * n - 4);
  for (std::size_t j = 0; j < n; ++j) {
    // Both triangles of a side share the diagonal from wa[j] to wb[j + 1]. The last side reads
    // place n, so a wall ring has n + 1 entries and needs no wrap-around.
    triangles.push_back({wa[j], wa[j + 1], wb[j + 1]});
    triangles.push_back({wb[j + 1], wb[j], wa[j]});
  }
  // The two caps are fans from their point at 180 degrees, wound in opposite directions.
  for (std::size_t c = 1; c + 1 < n; ++c) triangles.push_back({db[0], db[c], db[c + 1]});
  for (std::size_t c = 1; c + 1 < n; ++c) triangles.push_back({da[0], da[c + 1], da[c]});

  // The triangle order matters here, since the first 20 go into the old slots: those are wall
  // triangles, as there are at least 24 of them.
  if (auto written = write_round_part(mesh, std::move(vertices), triangles, *slots); !written) {
    return std::unexpected(written.error());
  }
  summary.vertices_after = mesh.vertices.size();
  summary.triangles_after = mesh.indices.size() / 3;
  summary.sides_after = count_ring_sides(mesh, kXA, kCy, kCz, kRadius);
  return summary;
}

}  // namespace bs
