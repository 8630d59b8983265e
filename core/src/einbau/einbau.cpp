#include "einbau/einbau.h"

#include "einbau/build_passes.h"

namespace bs {

BuildGame with_staging_folder(BuildGame game, std::filesystem::path staging) {
  game.staging = std::move(staging);
  return game;
}

bool nothing_chosen(const BuildContext& c) {
  const bool no_weapon_pass = c.variant == 0 || (!c.for_rifle && !c.for_pistol && !c.for_knife);
  return no_weapon_pass && !c.pistol_asset && !c.rifle_assets && !c.knife_asset && !c.prebuilt_stages &&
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
  // Without a staging folder a choice of weapon meshes alone could be patched into the container
  // in place; that route is not part of this program, and the build refuses it at its start.
  return einbau_single(game, std::move(context));
}

ContentBuildResult einbau_single(const BuildGame& game, BuildContext context) {
  BuildContext base = context;
  std::vector<BuildContext> passes;
  passes.push_back(std::move(context));
  return einbau_main(game, std::move(passes), std::move(base));
}

}  // namespace bs
