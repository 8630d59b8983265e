#pragma once
// The stiff parts of the donor skin, the pieces it binds to a single bone of its own (buckles,
// pouches, plates, the holster), and the seam where they meet the cloth:
// step 26 classifies every place (rigid, fixed), grows the seam zone of SAUM rings around the
// rigid places and lists the neighbouring place pairs in and at it, changing no binding; it
// also keeps the binding as it stood before it for the later section steps;
// step 27 lifts the head share of rigid points that fall clearly below what their donor bone
// carries elsewhere, then smooths the binding across the seam pairs wherever it jumps more than
// the donor's own binding does (at most STUECK passes);
// step 28 gives the holster region an outward x offset of at most HOLSTER, which the output
// adds when it writes the vertices.

#include "dasam/fit_model.h"

namespace bs {

// Step 26 (SAUM): fills seam_places and binding_before_26.
FitStepResult seams_saum(FitContext& context);

// Step 27 (STUECK): reads seam_places.
FitStepResult smooth_rigid_pieces(FitContext& context);

// Step 28 (HOLSTER): fills holster_offsets.
FitStepResult holster_shell(FitContext& context);

}  // namespace bs
