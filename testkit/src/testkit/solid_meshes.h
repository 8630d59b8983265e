#pragma once
// Closed solids as static meshes for the geometry tests and benchmarks: every face a convex
// polygon with vertices of its own (as the game's meshes have at hard edges), fanned into
// triangles wound so that (p2 - p0) x (p1 - p0) points out of the solid. One section covers
// every triangle; the tail block has a collision face naming the last triangle and a payload
// behind its skip mark.

#include <array>
#include <cstddef>
#include <vector>

#include "testkit/static_mesh_kit.h"

namespace bs::testkit {

// A face's corners in counter-clockwise order seen from outside the solid.
using KitPolygon = std::vector<std::array<float, 3>>;

KitStaticMesh kit_solid_mesh(const std::vector<KitPolygon>& faces);

// The box from `low` to `high`: 6 faces, 24 vertices, 12 triangles.
KitStaticMesh kit_box_mesh(std::array<float, 3> low = {0, 0, 0}, std::array<float, 3> high = {1, 1, 1});

// The faces of that box, each side cut into `cuts` × `cuts` squares (6 · cuts² quads).
std::vector<KitPolygon> kit_box_faces(std::array<float, 3> low, std::array<float, 3> high, std::size_t cuts = 1);

// The outline (x, y corners, counter-clockwise seen from +z) extruded along z from z = 0 to
// z = `length`: one quad per outline edge and two end faces.
KitStaticMesh kit_extrusion_mesh(const std::vector<std::array<float, 2>>& outline, float length);

// The extrusion of a regular polygon of `sides` corners on a circle of `radius`.
KitStaticMesh kit_prism_mesh(std::size_t sides, float radius = 1, float length = 2);

}  // namespace bs::testkit
