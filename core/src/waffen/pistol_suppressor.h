#pragma once
// The pistol suppressor of `FN57_SAM_Frame` with n sides in place of the game's six. The game's
// suppressor is a six-sided tube about the axis (y 0.0042, z 4.5661) of radius 1.5909 from the
// wall ring `Wand A` at x 14.658 to `Wand B` at x 28.796, closed by the flat caps `Deckel A` and
// `Deckel B` at the same places (same positions, their own texture coordinates). The rebuild
// accepts only that shape, builds walls and caps again with n sides and writes them back
// append-only: every old vertex stays, the 20 old suppressor triangles take the first 20 new
// ones, the rest are appended.

#include <cstddef>
#include <expected>

#include "staticmesh/static_mesh.h"
#include "waffen/round_part_rebuild.h"

namespace bs {

// n must be a multiple of 6 from 12 to 96. Every failure leaves the mesh as it was.
std::expected<GentleRebuildSummary, MeshError> rebuild_pistol_suppressor(StaticMeshRecord& mesh, std::size_t n);

}  // namespace bs
