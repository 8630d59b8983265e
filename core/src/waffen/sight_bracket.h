#pragma once
// The bracket ("Buegel") of the rifle's reflex sight, `FN2000_SAM_ReflexSight`, rebuilt with n
// segments in place of the game's four. The bracket is an arch: a band of rectangular
// cross-section bent around an axis parallel to x. Its four flanks (outer and inner curved
// surface, front and back face) meet at four edges running along the arch.
//
// The rebuild finds the bracket's 32 triangles inside a fixed box, checks that the bracket hangs
// on the rest of the mesh only at its foot, fits the arch's circle, sorts the triangles into the
// flanks and the vertices onto the edges, describes every edge by a ring profile (its x as a
// smooth function of the angle on a circle of the edge's mean radius), moves the old edge ends
// onto the profiles and builds every flank anew as a strip of n quads between its two edges.
// Append-only: the first 32 new triangles take the old bracket triangles' slots, the rest and
// all new vertices are appended.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

#include "staticmesh/static_mesh.h"
#include "waffen/round_part_rebuild.h"

namespace bs {

enum class BracketSide : std::uint8_t { Aussen, Vorn, Innen, Hinten };

// Flank s lies between the edges s and (s + 1) mod 4.
enum class BracketCorner : std::uint8_t { HintenAussen, VornAussen, VornInnen, HintenInnen };

std::string_view bracket_side_name(BracketSide side);
std::string_view bracket_corner_name(BracketCorner corner);

// n must lie in 8..160. Every failure leaves the mesh as it was.
std::expected<GentleRebuildSummary, MeshError> rebuild_sight_bracket(StaticMeshRecord& mesh, std::size_t n);

}  // namespace bs
