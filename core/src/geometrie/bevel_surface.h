#pragma once
// The surface analysis of the edge bevel: the triangles of a static mesh read as flat faces,
// the boundary of each face, the edges between faces with their sharpness, and the corner
// points at which every edge is sharp. Every other point is locked: the bevel leaves it where
// it is.
//
// The analysis works on welded positions: vertices whose coordinates round to the same
// multiples of 1/2048 are one point (a position id), so seams of texture coordinates or normals
// do not split the surface. Every order below is fixed (ascending ids, faces, edges), so the
// bevel built on it appends the same vertices and triangles on every run.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "staticmesh/static_mesh.h"
#include "vektor/vec3.h"

namespace bs {

// An axis-aligned box whose points (and those within 0.0001 outside it) the bevel keeps in
// place: min x, min y, min z, max x, max y, max z.
struct BevelBox {
  std::array<float, 6> bounds{};
};

using PositionId = std::uint64_t;

// The triangles of one flat face (ascending) and its normal.
struct BevelFace {
  std::vector<std::uint32_t> triangles;
  Vec3 normal;
};

// An edge of face boundaries between the points `low` < `high`, with its faces (ascending,
// each once).
struct BoundaryEdge {
  PositionId low = 0;
  PositionId high = 0;
  std::vector<std::uint32_t> faces;
};

struct BevelSurface {
  std::vector<Vec3> positions;           // the unique position of each id
  std::vector<PositionId> position_ids;  // the id of each vertex
  std::vector<BevelFace> faces;          // numbered by ascending representative triangle
  // Per face: a vertex of the face at each of its points (the last one met wins).
  std::vector<std::map<PositionId, std::uint16_t>> face_vertices;
  // Per face: the next point along its boundary, in the direction of its triangles.
  std::vector<std::map<PositionId, PositionId>> face_successors;
  std::vector<BoundaryEdge> edges;                  // ascending by (low, high)
  std::vector<std::vector<std::size_t>> adjacency;  // per id: the edges that end there, ascending
  float cos_crease = 1;
  std::set<PositionId> locked;
  // The faces around each corner point, in the order of the walk around it.
  std::map<PositionId, std::vector<std::uint32_t>> corner_fans;

  // The boundary edge between two points, in either order.
  const BoundaryEdge* find_edge(PositionId a, PositionId b) const;
  // Whether an edge lies between exactly two faces whose normals are further apart than the
  // crease angle.
  bool is_sharp(const BoundaryEdge& edge) const;
  // The successor of `point` along face `face`'s boundary.
  std::optional<PositionId> successor(std::uint32_t face, PositionId point) const;
};

// Analyses the triangles (whole triples of `indices`; every index below the vertex count) with
// the crease angle in degrees. Cannot fail.
BevelSurface analyse_bevel_surface(std::span<const StaticMeshVertex> vertices, std::span<const std::uint16_t> indices,
                                   float crease_angle, std::span<const BevelBox> boxes);

}  // namespace bs
