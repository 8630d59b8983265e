#pragma once
// The rifle muzzle of `FN2000_SAM_Frame` with n sides in place of the game's six. The game's
// muzzle is a six-sided tube about the axis (y 0, z 5.415) of radius 1.918 from `Ring A` at
// x 20.039 to `Ring B` at x 31.828, closed at the front by a shallow cone from the cap ring
// `Deckel` (also at x 31.828, its own vertices and texture coordinates) to the tip, the
// `Spitze`, at x 32.076. The rebuild accepts only that shape, builds tube and cone again with
// n sides and writes them back append-only: every old vertex stays, the 18 old muzzle
// triangles take the first 18 new ones, the rest are appended.

#include <cstddef>
#include <expected>

#include "staticmesh/static_mesh.h"
#include "waffen/round_part_rebuild.h"

namespace bs {

// n must be a multiple of 6 from 12 to 96. Every failure leaves the mesh as it was.
std::expected<GentleRebuildSummary, MeshError> rebuild_rifle_muzzle(StaticMeshRecord& mesh, std::size_t n);

}  // namespace bs
