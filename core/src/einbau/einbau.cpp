/*
 * Decides which way a content build goes. The options become passes; several passes go straight to
 * einbau_main, while a single one goes through choose_build_route, which refuses an empty
 * selection, patches the container in place where that is possible and otherwise hands the pass to
 * einbau_single.
 */
#include "einbau/einbau.h"

#include "bausatz/container_entries.h"
#include "einbau/build_passes.h"
#include "einbau/fast_path.h"

namespace bs {

bool nothing_chosen(const BuildContext& c) {
  // A variant without a weapon, or a weapon with variant 0, changes no mesh.
  const bool no_weapon_pass = c.variant == 0 || (!c.for_rifle && !c.for_pistol && !c.for_knife);
  return no_weapon_pass && !c.pistol_asset && !c.rifle_assets && !c.knife_asset && !c.prebuilt_stages &&
         c.weapon_sheet_mode == 0 && c.sam_high_detail == 0 && c.da_goggles == 0 && c.outfits.empty() &&
         !c.hud_pictures && !c.map_pictures && !c.loading_pictures;
}

bool touches_only_weapon_meshes(const BuildContext& c) {
  // A new kind of content needs its test here and in nothing_chosen, or the fast path could take a
  // pass that asks for more than meshes.
  return !c.pistol_asset && !c.rifle_assets && !c.knife_asset && !c.prebuilt_stages && c.variant <= 1 &&
         c.weapon_sheet_mode == 0 && c.sam_high_detail == 0 && c.da_goggles == 0 && c.outfits.empty() &&
         !c.hud_pictures && !c.map_pictures && !c.loading_pictures;
}

ContentBuildResult einbau_install(const BuildGame& game, const BuildOptions& options) {
  BuildPasses plan = plan_build_passes(options);
  if (plan.single) return choose_build_route(game, std::move(plan.passes.front()));
  return einbau_main(game, std::move(plan.passes), std::move(plan.base));
}

ContentBuildResult choose_build_route(const BuildGame& game, BuildContext context) {
  if (nothing_chosen(context)) return std::unexpected(std::string("Nichts ausgewaehlt"));
  if (!game.staging && touches_only_weapon_meshes(context)) {
    // Patched in place when the trial run on the container's package shows that it fits.
    auto package = read_container_entry(game, "Ingredients_Obj.usx");
    if (!package) return std::unexpected(std::move(package.error()));
    // A failed trial is no error, the pass just goes on to the full build; a failure of the patch
    // itself is final.
    if (change_geometry_stages(*package, context)) {
      auto report = fast_path_patch(game, context);
      if (!report) return std::unexpected(std::move(report.error()));
      return BuiltContent{std::move(*report), {}};
    }
  }
  return einbau_single(game, std::move(context));
}

ContentBuildResult einbau_single(const BuildGame& game, BuildContext context) {
  // The copy has to be made before the context is moved into the passes.
  BuildContext base = context;
  std::vector<BuildContext> passes;
  passes.push_back(std::move(context));
  return einbau_main(game, std::move(passes), std::move(base));
}

}  // namespace bs
