/*
 * Turns the options' weapon choices into an ordered list of contexts, each a copy of the options'
 * context with only the variant and the weapon flags changed. A merged pass is tried first.
 * Failing that, rifle and pistol get their own passes, and the knife is placed last because it
 * looks for a pass to join.
 */
#include "einbau/build_passes.h"

#include <algorithm>
#include <optional>

namespace bs {
namespace {

// The variant of the one pass that serves both weapons, or none when they need a pass each.
std::optional<std::uint8_t> shared_variant(std::uint8_t rifle, std::uint8_t pistol) {
  // Covers 0 and 0 too: with nothing chosen the result is the value 0, not none, so the plan is
  // one pass without weapon flags.
  if (rifle == pistol) return rifle;
  if (rifle != 0 && pistol != 0) {
    // The full rebuild of the rifle goes along with either new-design pistol.
    if (rifle == 2 && (pistol == 3 || pistol == 4)) return pistol;
    return std::nullopt;
  }
  return rifle != 0 ? rifle : pistol;
}

BuildContext weapon_pass(const BuildContext& context, std::uint8_t variant, bool rifle, bool pistol, bool knife) {
  BuildContext pass = context;
  pass.variant = variant;
  pass.for_rifle = rifle ? 1 : 0;
  pass.for_pistol = pistol ? 1 : 0;
  pass.for_knife = knife ? 1 : 0;
  return pass;
}

}  // namespace

BuildPasses plan_build_passes(const BuildOptions& options) {
  const BuildContext& context = options.context;
  const std::uint8_t r = options.rifle_variant;
  const std::uint8_t p = options.pistol_variant;
  const bool knife = options.da_knife != 0;

  BuildPasses plan;
  // The knife fits a merged pass only at variant 5: 3, 3 and the knife share variant 3 but fall
  // through to three passes.
  if (const auto variant = shared_variant(r, p); variant && (!knife || *variant == 5)) {
    plan.single = true;
    plan.passes.push_back(weapon_pass(context, *variant, r != 0, p != 0, knife));
    plan.base = plan.passes.front();
    return plan;
  }

  if (r != 0) plan.passes.push_back(weapon_pass(context, r, true, false, false));
  if (p != 0) plan.passes.push_back(weapon_pass(context, p, false, true, false));
  if (knife) {
    auto da = std::ranges::find_if(plan.passes, [](const BuildContext& pass) { return pass.variant == 5; });
    if (da != plan.passes.end()) {
      da->for_knife = 1;
    } else {
      plan.passes.push_back(weapon_pass(context, 5, false, false, true));
    }
  }
  plan.base = context;
  if (std::ranges::any_of(plan.passes, [](const BuildContext& pass) { return pass.variant == 5; })) {
    plan.base.variant = 5;
  }
  return plan;
}

}  // namespace bs
