#pragma once
// Game-like weapon frames for the round-part rebuilds: `FN57_SAM_Frame` with its suppressor and
// `FN2000_SAM_Frame` with its muzzle, each among frame geometry of its own, written through the
// mesh kit so that whole packages of weapon meshes can be built from them.
//
// The round parts are laid out as in the game: rings about a barrel axis parallel to x, point i
// of an n-sided ring at 180 - i*360/n degrees, wall rings with a seam point (where point 0 lies,
// with the largest u), caps with their own texture coordinates. Their vertices and triangles are
// scattered among the frame's own: rings stored out of ring order, part triangles at scattered
// slots.

#include <cstdint>
#include <vector>

#include "testkit/static_mesh_kit.h"

namespace bs::testkit {

// How a kit frame departs from the game's model.
enum class FrameVariant {
  Game,
  ShuffledRing,   // the second wall ring's points 1 and 2 have swapped texture coordinates u
  MixedTriangle,  // one frame triangle (the slot `mixed_slot`) uses a point of the first ring
  NoTip,          // the muzzle's tip lies 0.5 further forward (rifle only)
  WrongCounts,    // the first ring has one point more, a copy of its point 1
};

struct FrameShape {
  std::size_t sides = 6;  // the game has 6; a frame already rebuilt has more
  FrameVariant variant = FrameVariant::Game;
};

struct KitWeaponFrame {
  KitStaticMesh mesh;
  // The part's rings in ring order: suppressor Wand A, Wand B, Deckel A, Deckel B; muzzle Ring A,
  // Ring B, Deckel. Walls end with their seam point.
  std::vector<std::vector<std::uint16_t>> rings;
  std::vector<std::size_t> part_slots;   // the part's triangle slots, ascending
  std::vector<std::size_t> frame_slots;  // every other triangle slot, ascending
  std::size_t mixed_slot = 0;            // the slot that MixedTriangle changes
};

KitWeaponFrame fn57_sam_frame(const FrameShape& shape = {});
KitWeaponFrame fn2000_sam_frame(const FrameShape& shape = {});

}  // namespace bs::testkit
