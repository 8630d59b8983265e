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

// The reflex sight's bracket: an arch over the axis (y 0, z `foot_z`) from 0 to 180 degrees in
// four segments, outer radius 1, inner radius 0.8, from x 5 (back) to x 5.6 (front); each of its
// four flanks (outer, front, inner, back surface) a strip of 8 triangles with vertices of its
// own, facing outward. A base block below it holds on to its two foot points.
struct BracketShape {
  float foot_z = 2.15f;
  float innen_front_radius = 0.8f;   // the inner surface's front edge
  float vorn_inner_radius = 0.8f;    // the front face's inner edge
  bool collapse_inner_back = false;  // the inner back edge's points all at one place (90 degrees)
  bool all_outer = false;            // instead, 32 triangles on the outer surface alone
};

struct KitBracket {
  KitStaticMesh mesh;
  std::vector<std::size_t> bracket_slots;  // ascending; the flanks in the order outer, front, inner, back
  std::vector<std::size_t> base_slots;     // the base block's triangles, ascending
  std::uint16_t foot_vertex = 0;           // a bracket vertex that a base triangle uses
  std::uint16_t raised_vertex = 0;         // a bracket vertex at 45 degrees, above the foot
};

KitBracket fn2000_reflex_sight(const BracketShape& shape = {});

}  // namespace bs::testkit
