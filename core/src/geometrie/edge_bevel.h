#pragma once
// The edge bevel: softens the hard edges of a static mesh. Every flat face is shrunk a little at
// its corners, a strip of new triangles bridges each sharp edge between two faces (rounded
// across when it has more than one segment), and a small patch closes each corner where all
// edges are sharp. Only such corners are cut back; an edge that runs into any other point
// tapers to it, and that point stays. Existing vertices are never moved or removed: the bevel
// appends vertices and triangles, redirects corners of existing triangles to the shrunken
// corners, and commits through the append-only edit.

#include <cstdint>
#include <expected>
#include <span>

#include "geometrie/bevel_surface.h"
#include "staticmesh/static_mesh.h"

namespace bs {

struct BevelReport {
  std::uint64_t faces = 0;
  std::uint64_t bevelled_edges = 0;
  std::uint64_t filled_corners = 0;
  std::uint64_t vertices_before = 0;
  std::uint64_t vertices_after = 0;
  std::uint64_t triangles_before = 0;
  std::uint64_t triangles_after = 0;
  std::uint64_t locked_points = 0;  // including points on no face boundary

  friend bool operator==(const BevelReport&, const BevelReport&) = default;
};

// Bevels the edges sharper than `crease_angle` (degrees) with the given width (0.001 to 1) and
// number of segments across (1 to 6), keeping the points inside `boxes` in place. On success the
// mesh carries the new lists and the bevel's own vertices have new normals and tangent frames.
// A bad width or segment count leaves the mesh untouched; errors of the append-only edit are
// passed on.
std::expected<BevelReport, MeshError> bevel_edges(StaticMeshRecord& mesh, float width, std::uint32_t segments,
                                                  float crease_angle, std::span<const BevelBox> boxes);

}  // namespace bs
