#pragma once
// The Sam step of the content build: Sam's package ESam.ukx with the chosen suits, the prebuilt
// Sam stages (Sam in high detail) and the Double Agent goggles, and Sam's sheet package
// ESam_TEX.utx where a suit or the goggles change it.

#include <expected>
#include <span>
#include <string>

#include "bausatz/build_context.h"
#include "einbau/build_state.h"
#include "stages/prebuilt_stage.h"

namespace bs {

// Whether the stage has a part for ESam.ukx (its target names the package, either way round).
bool is_sam_stage(const PrebuiltStage& stage);

// Whether the step has anything to do: Sam in high detail, the goggles, a Sam stage or an outfit.
bool sam_step_wanted(const BuildContext& base, std::span<const PrebuiltStage> stages);

// Runs the step when it is wanted. ESam.ukx is a loose file whenever the step ran.
std::expected<void, std::string> run_sam_step(BuildState& state, const BuildContext& base,
                                              std::span<const PrebuiltStage> stages);

}  // namespace bs
