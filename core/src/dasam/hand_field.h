#pragma once
// Step 31 of the outfit fitting: after the binding steps, the hands of a side that steps 4 or 5
// adjusted are rebound by a continuous field over the palm and finger segments of the target
// skeleton. Each bone's weight falls off with the point's distance from its segment, passes from
// a finger's base bone to its second bone across the joint, and a recognised finger tube stays off
// the other fingers. The field is blended in over the wrist and quantised back to the point's old
// weight total. At its end the step echoes the arm and hand report lines when HANDZEIG is set.

#include "dasam/fit_model.h"

namespace bs {

FitStepResult bind_hands_field(FitContext& context);

}  // namespace bs
