/*
 * Holds the steps that rebuilds of round parts have in common: putting ring indices in order,
 * finding the triangle slots a part occupies and writing the new geometry back. The slots tie the
 * last two together, since write_round_part overwrites the triangles in them before it appends
 * any. Refusals travel as MeshError values, and the mesh is replaced only after the edit has
 * succeeded.
 */
#include "waffen/round_part_rebuild.h"

#include <algorithm>
#include <numeric>

#include "staticmesh/gentle_rebuild.h"
#include "staticmesh/geometry_replace.h"
#include "waffen/ring_tools.h"

namespace bs {

std::unexpected<MeshError> refuse_rebuild(std::string message) {
  return std::unexpected(MeshError::format(std::move(message)));
}

// With n = 6k the six old points can stay in the new ring, at every k-th place: 12 gives k = 2, 96
// gives k = 16.
bool is_rebuild_side_count(std::size_t n) { return n % 6 == 0 && n >= 12 && n <= 96; }

void sort_by_u(std::vector<std::uint32_t>& ring, std::span<const StaticMeshVertex> vertices) {
  std::stable_sort(ring.begin(), ring.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return less_nan_last(vertices[a].u, vertices[b].u); });
}

void sort_by_angle_key(std::vector<std::uint32_t>& ring, std::span<const StaticMeshVertex> vertices, float cy,
                       float cz) {
  std::stable_sort(ring.begin(), ring.end(), [&](std::uint32_t a, std::uint32_t b) {
    return less_nan_last(ring_angle_key(vertices[a], cy, cz), ring_angle_key(vertices[b], cy, cz));
  });
}

std::expected<std::vector<std::size_t>, std::size_t> part_triangle_slots(std::span<const std::uint16_t> indices,
                                                                         const std::set<std::uint32_t>& part) {
  std::vector<std::size_t> slots;
  for (std::size_t group = 0, at = 0; at < indices.size(); ++group, at += 3) {
    const std::span<const std::uint16_t> corners = indices.subspan(at, std::min<std::size_t>(3, indices.size() - at));
    const std::size_t inside = count_indices_in_set(corners, part);
    if (inside == 0) continue;
    // A short last group can never reach 3, so even two corners that both lie in the part are
    // reported as an error here.
    if (inside != 3) return std::unexpected(group);
    slots.push_back(group);
  }
  return slots;
}

std::expected<void, MeshError> write_round_part(StaticMeshRecord& mesh, std::vector<StaticMeshVertex> vertices,
                                                std::span<const Triangle> triangles,
                                                std::span<const std::size_t> slots) {
  std::vector<std::uint16_t> indices = mesh.indices;
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    // With slots {4, 9} and three triangles, the first fills entries 12 to 14, the second 27 to
    // 29, and the third goes to the end. Slots left over keep their old triangles, so a caller
    // replacing a whole part needs at least as many triangles as slots.
    if (t < slots.size()) {
      std::copy(triangles[t].begin(), triangles[t].end(), indices.begin() + static_cast<std::ptrdiff_t>(3 * slots[t]));
    } else {
      indices.insert(indices.end(), triangles[t].begin(), triangles[t].end());
    }
  }
  // Worked on a copy, so a failure of the edit leaves the caller's mesh whole.
  StaticMeshRecord rebuilt = mesh;
  const std::size_t old_vertices = rebuilt.vertices.size();
  if (auto applied = apply_gentle_rebuild(rebuilt, std::move(vertices), std::move(indices)); !applied) {
    return applied;
  }
  // `vertices` is the whole grown list with the new ones at its end: growing from 100 to 130 gives
  // the numbers 100 to 129. The old vertices are not passed on for new normals.
  std::vector<std::uint64_t> added(rebuilt.vertices.size() - old_vertices);
  std::iota(added.begin(), added.end(), old_vertices);
  recompute_vertex_normals(rebuilt, added);
  mesh = std::move(rebuilt);
  return {};
}

}  // namespace bs
