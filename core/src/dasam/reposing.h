#pragma once
// Moving the donor skin from the pose of the reference model (Sam's mesh before any outfit)
// onto the target's skeleton: step 2 finds the bones that stand differently in the two
// skeletons, step 3 moves every donor point with those bones, weighted by the reference's
// binding at the nearest point of the reference's surface, and turns its packed vectors along.

#include "dasam/fit_model.h"

namespace bs {

// Bones further apart than this, or turned so that |q_ref . q_tgt| falls below kTurnTolerance,
// stand differently.
inline constexpr float kBoneMoveTolerance = 0.02f;
inline constexpr float kTurnTolerance = 0.99999f;

// Step 2: per reference bone whether it differs from the first same-named target bone (names
// beginning "BF " are never compared), the count of those that do and their largest distance.
FitStepResult compare_skeletons(FitContext& context);

// Step 3: moves the donor points with the differing bones and pushes the line that says how
// far. The reference must give a surface ("das Bezugsmodell hat keine lesbare Flaeche").
FitStepResult repose_skin(FitContext& context);

}  // namespace bs
