#pragma once
// Changing a static mesh beyond appending: replacing its whole geometry (counts never shrink),
// importing a new topology with a new section list, moving its vertices, and recomputing the
// normals and tangent frames of chosen vertices.
//
// Every operation keeps the 16-bit limits of the format and brings the bounds up to date; where
// the triangles change, also the section counters and the collision check. A failure before the
// mesh takes the new lists leaves it unchanged; a later one leaves it changed, and the caller
// must not write it.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "staticmesh/static_mesh.h"
#include "vektor/vec3.h"

namespace bs {

// One section of a topology import: it covers the next `triangles` triangles of the index list
// and draws them with `material` (a compact object reference).
struct SectionRequest {
  std::uint64_t triangles = 0;
  std::int64_t material = 0;
};

// Puts a new triangle model into the mesh. The vertex list is filled up with copies of its first
// vertex and the index list with (0, 0, 0) triangles to at least the old counts, then committed
// as an append-only edit.
std::expected<void, MeshError> replace_static_mesh_geometry(StaticMeshRecord& mesh,
                                                            std::vector<StaticMeshVertex> vertices,
                                                            std::vector<std::uint16_t> indices);

// Puts a new triangle model with one section per request into the mesh, filled up as above (the
// filler triangles join the last section). Refuses a tail block with colour fields, 64 requests
// or more, and sections whose first index would not fit in 16 bits.
std::expected<void, MeshError> import_static_mesh_topology(StaticMeshRecord& mesh,
                                                           std::vector<StaticMeshVertex> vertices,
                                                           std::vector<std::uint16_t> indices,
                                                           std::span<const SectionRequest> sections);

// Moves vertex i to positions[i] and, when given, sets its texture coordinates to uvs[i]; the
// tangent frames, sections and collision stay.
std::expected<void, MeshError> replace_static_mesh_positions(
    StaticMeshRecord& mesh, std::span<const Vec3> positions,
    std::optional<std::span<const std::array<float, 2>>> uvs = std::nullopt);

// New normals for the listed vertices (numbers past the vertex count are ignored): the sum of the
// unit normals of the triangles around each, weighted by the corner angle. The mesh's indices
// must be whole triangles naming existing vertices, as after every edit.
void recompute_vertex_normals(StaticMeshRecord& mesh, std::span<const std::uint64_t> vertex_numbers);

// Gives the vertex the unit normal `normal` and a tangent frame around it: the old tangent made
// perpendicular to the normal, or a fixed axis crossed with it when the two are parallel.
void rebuild_tangent_frame(StaticMeshVertex& vertex, Vec3 normal);

}  // namespace bs
