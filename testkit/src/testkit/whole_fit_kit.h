#pragma once
// A donor skin for the whole outfit fitting: the synthetic donor (eyeballs, rigid pieces, seam
// duplicates, light triangles) with a holster added, a closed box low on Sam's right side bound
// wholly to the pelvis, where the fitting pushes the holster shell outwards. It departs from
// Sam where a step of the fitting has something to mend:
// - both arms hang 4 units behind Sam's, the hands are a fifth longer than Sam's, the fingers
//   are bent 25 degrees down and the finger row sits 1.2 units high;
// - the back pouch hangs on the donor's wide-ranging spine bone instead of a pouch bone;
// - one point of the radio device hangs on the upper spine, not on the radio with its
//   neighbours;
// - only the neck's upper part (above its bone) holds more than half of its weight on the
//   donor's neck bone, so that this bone's reach holds Sam's neck bone and no other;
// - a cap rigid on the head covers the skull above the eyes;
// - a tube below the hips lies where the other game's skins have their neck, on a donor bone
//   that matches none of Sam's; its lowest ring hangs a little on a chin bone whose two loose
//   points stand around Sam's jaw bone;
// - a light triangle lies over a triangle of the forehead, on copies of its corners.
// The face is an open mouth with a fine mouth rig, or a mask whose face hangs wholly on the
// head (its eyeballs a unit higher, out of the mouth's reach).

#include "testkit/skeletal_mesh_kit.h"

namespace bs::testkit {

// The holster box's corners in the mesh frame.
inline constexpr float kHolsterLow[3] = {-22.0f, -2.0f, 1.0f};
inline constexpr float kHolsterHigh[3] = {-18.5f, 2.0f, 5.0f};

enum class DonorFace { open_mouth, mask };

KitHautblock whole_fit_donor(double detail = 1.0, DonorFace face = DonorFace::open_mouth);

}  // namespace bs::testkit
