#pragma once
// The picture steps of the content build: the HUD sheets with their layouts, and the mission and
// loading pictures. Each takes the container's directory from the build and gives loose files.

#include <expected>
#include <string>

#include "bausatz/build_context.h"
#include "einbau/build_state.h"

namespace bs {

// The HUD sheets, when the base has HUD pictures; a set that replaces no sheet fails.
std::expected<void, std::string> run_hud_step(BuildState& state, const BuildContext& base);

// The mission pictures, then the loading pictures, each when its set is present; a set that
// replaces no picture fails naming it.
std::expected<void, std::string> run_picture_steps(BuildState& state, const BuildContext& base);

}  // namespace bs
