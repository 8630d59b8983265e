#pragma once
// Steps 22 to 25, the neck and the skull after the head steps. They compare the inherited
// binding with the donor's own bone slots: step 22 lowers the neck share where the donor's bones
// suggest less, step 23 moves trunk weight onto "B Neck" for the points of the donor bones that
// sit at the target's neck, step 24 puts back what step 18 took from a covered face and keeps
// the binding before and after, and step 25 gives the skull points that the face rig pulled away
// from "B Head" back to it, as far as the head chain's binding had them there.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "dasam/fit_model.h"

namespace bs {

// Per donor bone the median neck share of the points that weigh it (the upper middle value of an
// even count); a median below 0.1 counts as 0.
std::map<std::uint8_t, float> donor_neck_measures(const FitModel& model);

// The donor bones whose box (over the points where they weigh 128 or more) holds exactly one
// target bone, and that is the "B Neck" bone; ascending. Empty without "B Neck".
std::vector<std::uint8_t> donor_neck_bones(const FitModel& model);

// Step 22.
FitStepResult neck_share_to_da_scale(FitContext& context);
// Step 23.
FitStepResult restore_da_neck(FitContext& context);
// Step 24: fills binding_before_24 and binding_after_24.
FitStepResult covered_face_2g(FitContext& context);
// Step 25.
FitStepResult skull_from_face_rig(FitContext& context);

}  // namespace bs
