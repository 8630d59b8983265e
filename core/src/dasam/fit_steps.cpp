/*
 * Keeps the fitting steps as constant rows of number, name, condition and function, and walks any
 * span of such rows over one FitContext. Each function is handed just that context, so a step's
 * results reach later ones through it and the model it refers to. Conditions are tested when a
 * step's turn comes, not up front, which lets an earlier step decide whether a later one runs.
 * Neighbouring per-side rows form a group that is finished for one side before the other begins.
 */
#include "dasam/fit_steps.h"

#include <algorithm>

#include "dasam/arms_hands.h"
#include "dasam/device_bones.h"
#include "dasam/eyes.h"
#include "dasam/hand_field.h"
#include "dasam/head_chain.h"
#include "dasam/light_rounding.h"
#include "dasam/lips_seams.h"
#include "dasam/mouth.h"
#include "dasam/neck.h"
#include "dasam/neck_region.h"
#include "dasam/palettes.h"
#include "dasam/render_part.h"
#include "dasam/reposing.h"
#include "dasam/rigid_pieces.h"
#include "dasam/skull_collar.h"
#include "dasam/target_surface.h"
#include "dasam/weight_steps.h"

namespace bs {

namespace {

using enum FitWhen;

// The steps' functions join this table as they are built.
constexpr FitStep kFitSteps[] = {
    {1, "read_target", always, read_target},
    {2, "compare_skeletons", with_reference, compare_skeletons},
    {3, "repose_skin", with_differing_bones, repose_skin},
    {4, "lay_arms", per_side, lay_arms},
    {5, "twist_hands", per_side, twist_hands},
    {6, "scale_hands", per_side, scale_hands},
    {7, "turn_fingers", per_side, turn_fingers},
    {8, "shift_finger_row", per_side, shift_finger_row},
    {9, "inherit_target_binding", always, inherit_target_binding},
    {10, "steep_steps", always, steep_steps},
    {11, "head_pairs", always, head_pairs},
    {12, "fit_eyes", always, fit_eyes},
    {13, "mouth_side", always, mouth_side},
    {14, "open_mouth", always, open_mouth},
    {15, "drop_device_bones", always, drop_device_bones},
    {16, "rigid_devices", always, rigid_devices},
    {17, "neighbourhood_median", always, neighbourhood_median},
    {18, "free_stiff_parts_from_jaw", always, free_stiff_parts_from_jaw},
    {19, "head_chain", always, head_chain},
    {20, "skull_bone_and_collar", always, skull_bone_and_collar},
    {21, "free_head_shell", always, free_head_shell},
    {22, "neck_share_to_da_scale", always, neck_share_to_da_scale},
    {23, "restore_da_neck", always, restore_da_neck},
    {24, "covered_face_2g", always, covered_face_2g},
    {25, "skull_from_face_rig", always, skull_from_face_rig},
    {26, "seams_saum", always, seams_saum},
    {27, "smooth_rigid_pieces", always, smooth_rigid_pieces},
    {28, "holster_shell", always, holster_shell},
    {29, "neck_region_from_da", always, neck_region_from_da},
    {30, "chin_follows_jaw", always, chin_follows_jaw},
    {31, "bind_hands_field", always, bind_hands_field},
    {32, "special_material", always, special_material},
    {33, "eye_section", always, eye_section},
    {34, "gaze_for_lips", always, gaze_for_lips},
    {35, "palettes", always, palettes},
    {36, "lips", always, lips},
    {37, "seams_naht", always, seams_naht},
    {38, "goggle_light_spot", with_light_materials, goggle_light_spot},
    {39, "prepare_output", with_rounding, prepare_output},
    {40, "round_3d", with_rounding, round_3d},
    {41, "sections_and_strips", always, sections_and_strips},
    {42, "write_render_part", always, write_render_part},
};

// Guards the row count alone. Sequence and numbering must be kept by hand: the runner goes by
// position, chosen_fit_steps by number.
static_assert(std::size(kFitSteps) == 42);

FitStepResult run_one(FitContext& context, const FitStep& step) { return step.run(context); }

}  // namespace

std::span<const FitStep> fit_steps() { return kFitSteps; }

// The order of the arguments and repeats have no effect, and a number without a row is dropped
// silently: {9, 4, 4} gives steps 4 and 9.
std::vector<FitStep> chosen_fit_steps(std::initializer_list<int> numbers) {
  std::vector<FitStep> chosen;
  for (const FitStep& step : kFitSteps) {
    if (std::find(numbers.begin(), numbers.end(), step.number) != numbers.end()) chosen.push_back(step);
  }
  return chosen;
}

bool fit_step_applies(const FitStep& step, const FitContext& context) {
  switch (step.when) {
    case always:
    case per_side: return true;
    case with_reference: return context.inputs.reference_mesh.has_value();
    // The count is read at the moment of the call, so step 3 has to be tested after step 2 has
    // run.
    case with_differing_bones: return context.inputs.reference_mesh.has_value() && context.model.differing_count > 0;
    case with_light_materials: return !context.inputs.light_materials.empty();
    case with_rounding: return context.model.rounding != 0;
  }
  return false;
}

// For steps 3, 4, 5 and 9 the calls are 3 (if it applies), 4 L, 5 L, 4 R, 5 R, 9. An empty span
// succeeds. After an error the model stays as the failing step left it; nothing is rolled back.
FitStepResult run_fit_steps(FitContext& context, std::span<const FitStep> steps) {
  std::size_t i = 0;
  while (i < steps.size()) {
    if (steps[i].when != per_side) {
      if (fit_step_applies(steps[i], context)) {
        if (auto done = run_one(context, steps[i]); !done) return done;
      }
      ++i;
      continue;
    }
    // In the full table the group is steps 4 to 8, so i is 3 and end is 8. They hand measurements
    // on within one side, hence the side loop lies outside the step loop.
    std::size_t end = i;
    while (end < steps.size() && steps[end].when == per_side) ++end;
    for (const std::string_view side : {std::string_view("L"), std::string_view("R")}) {
      context.side = side;
      for (std::size_t k = i; k < end; ++k) {
        if (auto done = run_one(context, steps[k]); !done) return done;
      }
    }
    // Steps behind the group see no side.
    context.side = {};
    i = end;
  }
  return {};
}

}  // namespace bs
