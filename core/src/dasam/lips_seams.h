#pragma once
// Steps 36 and 37 of the outfit fitting, the last that change the donor binding, judged by the
// palettes that will carry it: step 36 gives the lip points their open-mouth template binding
// where every section around them carries at least half of it, then trims every point to bones
// that some palette carries; step 37 makes the copies of a point on a section boundary agree on
// one binding that all those sections carry, and, with a covered face, replaces the binding
// along seams the donor runs between two rigid pieces by the mean of its copies.

#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

#include "dasam/fit_model.h"
#include "dasam/places.h"

namespace bs {

// The donor bone that carries most of the point's own four slots (the smaller bone among equal
// weights), or 0 when all four weights are 0.
std::uint8_t dominant_donor_bone(const SkinVertex& point);

// The places that lie on a seam between two rigid pieces of the donor: seeds whose points have
// different dominant donor bones and share a neighbour place, grown ring by ring over places
// whose every dominant bone has a point next to the set. Indexed by place number.
std::vector<bool> rigid_seam_places(const FitModel& model, const Places& places);

// Step 36 (LIPPEN).
FitStepResult lips(FitContext& context);

// Step 37 (NAHT, NAHT3B).
FitStepResult seams_naht(FitContext& context);

}  // namespace bs
