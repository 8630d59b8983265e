#pragma once
// Steps 38 to 40 of the outfit fitting, which prepare the bound donor skin for output. Step 38
// measures where the target's goggle light sits in its texture and maps the donor's light
// triangles onto it; steps 39 and 40 (only for a skin block that asks for rounding) collect each
// point's output sections, mark the places that every section writes with the same bytes,
// sort the points into head, arm and other regions and round the skin with `round_mesh`.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "dasam/fit_model.h"
#include "skelett/mesh_rounding.h"

namespace bs {

// |x of "B L Hand"| - `rund_hand` for side "L", of "B R Hand" for "R"; 0 without that bone.
float hand_margin_x(std::span<const BoneTransform> transforms, std::span<const MeshBone> bones, float rund_hand,
                    std::string_view side);

// The point's binding as section `section` writes it, in skeleton bone numbers: renumbered into
// the palette, the four heaviest scaled to bytes summing to 255 (the heaviest takes the rest),
// zero weights dropped, sorted by bone, then weight. Nothing when the palette carries none of
// its bones.
std::optional<std::vector<std::pair<std::uint8_t, std::uint8_t>>> section_byte_binding(const InfluenceList& binding,
                                                                                      std::span<const std::uint8_t> palette);

// The defaults, each overridden by its RUND_ variable when set and readable.
RoundingParams rounding_params(const EnvLookup& env);

// Step 38.
FitStepResult goggle_light_spot(FitContext& context);

// Step 39.
FitStepResult prepare_output(FitContext& context);

// Step 40: fails with "Abrunden: {} Punkte sprengen den u16-Index" (RUND_ZEIG).
FitStepResult round_3d(FitContext& context);

}  // namespace bs
