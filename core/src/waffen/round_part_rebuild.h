#pragma once
// What the append-only rebuilds of the round parts (suppressor, muzzle) share: their summary,
// the ordering of the old rings, the search for the part's triangles and the write-back, in
// which the first new triangles take the old part triangles' slots in ascending order and the
// rest are appended.

#include <array>
#include <cstdint>
#include <expected>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "staticmesh/static_mesh.h"

namespace bs {

// The success result of a round-part rebuild.
struct GentleRebuildSummary {
  std::size_t vertices_before = 0;
  std::size_t vertices_after = 0;
  std::size_t triangles_before = 0;
  std::size_t triangles_after = 0;
  std::size_t sides_before = 0;
  std::size_t sides_after = 0;

  friend bool operator==(const GentleRebuildSummary&, const GentleRebuildSummary&) = default;
};

using Triangle = std::array<std::uint16_t, 3>;

// A rebuild's refusal, with its message.
std::unexpected<MeshError> refuse_rebuild(std::string message);

// Whether n is a side count the rebuilds make: a multiple of 6 from 12 to 96.
bool is_rebuild_side_count(std::size_t n);

// Orders a wall ring by texture coordinate u (the seam point, with the largest u, ends last)
// and a cap ring by its angle key about (cy, cz); both stable, NaN last.
void sort_by_u(std::vector<std::uint32_t>& ring, std::span<const StaticMeshVertex> vertices);
void sort_by_angle_key(std::vector<std::uint32_t>& ring, std::span<const StaticMeshVertex> vertices, float cy,
                       float cz);

// The slots of the triangles whose corners all lie in `part` (walking the index list three
// entries at a time, a shorter last group taken as it is), ascending; a group with some but not
// all corners in the set is the error, by its number.
std::expected<std::vector<std::size_t>, std::size_t> part_triangle_slots(std::span<const std::uint16_t> indices,
                                                                         const std::set<std::uint32_t>& part);

// Writes the new triangles back: the first ones into `slots` in order, the rest appended; then
// the append-only edit with the grown vertex list and new normals for every new vertex. On
// failure the mesh is left as it was.
std::expected<void, MeshError> write_round_part(StaticMeshRecord& mesh, std::vector<StaticMeshVertex> vertices,
                                                std::span<const Triangle> triangles,
                                                std::span<const std::size_t> slots);

}  // namespace bs
