#pragma once
// The ring loft ("Anbau"): a closed solid appended to a static mesh as a tube through two or
// more rings of points, capped flat at both ends, with every face looking away from the middle
// of the rings. And two ring makers: the corners of a box segment, and two circles of a
// cylinder segment along x.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "geometrie/primitives.h"
#include "staticmesh/static_mesh.h"
#include "vektor/vec3.h"

namespace bs {

// The corners of one ring, in order around it.
using Ring = std::vector<Vec3>;

// Appends the tube through `rings` (at least two, all with the same number of corners, at least
// three) with its caps, committed as an append-only edit. The new vertices take their texture
// coordinates from the mesh's own triangles as they were before the call and carry zero
// normals. Degenerate triangles are left out. Returns the number of triangles added.
std::expected<std::uint64_t, MeshError> loft_rings(StaticMeshRecord& mesh, std::span<const Ring> rings);

// Two rings of four corners: the ends of the box around `centre` with the half sizes `half`,
// along the axis 0 (x), 1 (y) or 2 (z).
std::vector<Ring> box_segment_rings(Vec3 centre, std::array<float, 3> half, unsigned axis);

// Two rings of n points on the circle of radius r around (cy, cz), at x0 and at x1.
std::vector<Ring> circle_ring(float x0, float x1, float cy, float cz, float r, std::uint32_t n);

// Appends the triangle to `indices` unless it is degenerate, wound so that its plane normal
// (p2 - p0) x (p1 - p0) does not point towards `reference`.
void add_triangle_unless_degenerate(Vec3 reference, CornerTriple corners, std::span<const StaticMeshVertex> vertices,
                                    std::vector<std::uint16_t>& indices);

}  // namespace bs
