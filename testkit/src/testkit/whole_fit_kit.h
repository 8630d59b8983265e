#pragma once
// A donor skin for the whole outfit fitting: the synthetic donor (eyeballs, rigid pieces, seam
// duplicates, light triangles, a face that is a mask or an open mouth) with a holster added,
// a closed box low on Sam's right side bound wholly to the pelvis, where the fitting pushes the
// holster shell outwards.

#include "testkit/skeletal_mesh_kit.h"

namespace bs::testkit {

// The holster box's corners in the mesh frame.
inline constexpr float kHolsterLow[3] = {-22.0f, -2.0f, 1.0f};
inline constexpr float kHolsterHigh[3] = {-18.5f, 2.0f, 5.0f};

KitHautblock whole_fit_donor(double detail = 1.0);

}  // namespace bs::testkit
