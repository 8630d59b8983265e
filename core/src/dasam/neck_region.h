#pragma once
// The neck region after the donor's own binding, and the chin:
// step 29 maps each donor bone acting in the neck region to one target bone (the one bone its
// box holds, the clear winner of the inherited binding's votes overall or among the bones near
// its box, or the mirror of a mapped bone of the other side). When at most 3 % of the region's
// donor weight stays unmapped, the region's points are rebound through that mapping from their
// donor slots, fully in its core and blended with the inherited binding towards its edge;
// otherwise the region stays as it is and a line names the unmapped bones;
// step 30, only after a take-over, gives "BF Jaw" all neck and trunk weight of points that the
// donor binds (0.95 or more) to bones mapped onto the jaw.

#include "dasam/fit_model.h"
#include "vektor/vec3.h"

namespace bs {

// The region weight of a point p with the mouth centre c: 1 in the core of the neck region,
// falling to 0 within 5 to 8 of the mouth centre, at z 55..58 and 69..71, and towards low y
// below z 61; 0 for |x| >= 9.5 or z outside 55..71.
float head_region_falloff(Vec3 c, Vec3 p);

// Step 29: sets neck_region_mapping when it takes the region over.
FitStepResult neck_region_from_da(FitContext& context);

// Step 30: reads neck_region_mapping; edits the binding and template_lip_bindings.
FitStepResult chin_follows_jaw(FitContext& context);

}  // namespace bs
