#pragma once
// The 42 steps of the outfit fitting as one table, run in order over one working model, and the
// runner that applies each step's run condition. A step that this build does not hold yet ends
// the fit with an error naming it, never a partial success. Tests and benchmarks run chosen
// steps through the same runner.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dasam/fit_model.h"

namespace bs {

using FitStepFunction = FitStepResult (*)(FitContext& context);

// When the runner runs a step.
enum class FitWhen : std::uint8_t {
  always,
  with_reference,        // a reference mesh was given
  with_differing_bones,  // a reference mesh was given and some of its bones differ (step 2)
  per_side,              // once for "L", then once for "R"; a run of such steps goes side by side
  with_light_materials,  // the light-material list is not empty
  with_rounding,         // the donor's rounding flag is set
};

struct FitStep {
  std::uint8_t number = 0;
  std::string_view name;
  FitWhen when = FitWhen::always;
  FitStepFunction run = nullptr;
};

// Every step in order.
std::span<const FitStep> fit_steps();

// The steps with the given numbers, in table order.
std::vector<FitStep> chosen_fit_steps(std::initializer_list<int> numbers);

// Whether the step's run condition holds for this call.
bool fit_step_applies(const FitStep& step, const FitContext& context);

// Runs the steps in order, each whose condition holds once (a run of per-side steps first for
// "L", then for "R"). The first error ends the run with its text.
FitStepResult run_fit_steps(FitContext& context, std::span<const FitStep> steps);

}  // namespace bs
