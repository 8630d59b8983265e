#pragma once
// Turning a plain triangle list into the geometry of a game static mesh: equal corners merged
// into shared vertices, one winding for the whole list, a tangent frame per vertex, and the
// result put into the mesh with the whole-geometry replacement.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "staticmesh/mesh_triangle.h"
#include "staticmesh/static_mesh.h"
#include "vektor/vec3.h"

namespace bs {

struct DedupedMesh {
  std::vector<StaticMeshVertex> vertices;
  std::vector<std::uint16_t> indices;  // three per triangle
};

// Merges corners that agree to 0.0001 in position, 1/16384 in texture coordinates and 0.001 in
// the normal (each quantised with round_to_i64); a merged vertex keeps the exact values of the
// first corner that had its key. When the list's signed volume is positive every triangle is
// read in the corner order 0, 2, 1, else as it stands. Fails with "{} Vertices — mehr als u16
// traegt" when 65,536 or more vertices result.
std::expected<DedupedMesh, std::string> dedupe_vertices(std::span<const MeshTriangle> triangles);

// One vertex per corner, in order: the corner's texture coordinates and position, and a tangent
// frame built from its normal and the vertex's summed triangle tangents and bitangents. The
// three lists have the same length.
std::vector<StaticMeshVertex> pack_vertex_tangent_frames(std::span<const MeshCorner> corners,
                                                         std::span<const Vec3> tangent_sums,
                                                         std::span<const Vec3> bitangent_sums);

// Replaces the mesh's geometry with the merged triangles. A failure of the merge is passed on;
// one of the replacement comes back in its debug form. The mesh is unchanged when the merge
// fails.
std::expected<void, std::string> triangles_to_static_mesh(StaticMeshRecord& mesh,
                                                          std::span<const MeshTriangle> triangles);

// The same for the triangles of `first` followed by those of `second`.
std::expected<void, std::string> triangle_lists_to_static_mesh(std::span<const MeshTriangle> first,
                                                               std::span<const MeshTriangle> second,
                                                               StaticMeshRecord& mesh);

}  // namespace bs
