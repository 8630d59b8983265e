#include "einbau/einbau.h"

#include "einbau/error_texts.h"

namespace bs {

BuildGame with_staging_folder(BuildGame game, std::filesystem::path staging) {
  game.staging = std::move(staging);
  return game;
}

bool nothing_chosen(const BuildOptions& options) {
  const BuildContext& c = options.context;
  const bool no_variant_pass = c.variant == 0 || (!c.for_rifle && !c.for_pistol && !c.for_knife);
  return no_variant_pass && options.da_knife == 0 && options.rifle_variant == 0 && options.pistol_variant == 0 &&
         !c.pistol_asset && !c.rifle_assets && !c.knife_asset && !c.prebuilt_stages &&
         c.weapon_sheet_mode == 0 && c.sam_high_detail == 0 && c.da_goggles == 0 && c.outfits.empty() &&
         !c.hud_pictures && !c.map_pictures && !c.loading_pictures;
}

std::expected<std::vector<std::string>, std::string> einbau_install(const BuildGame& game, const BuildOptions& options) {
  if (nothing_chosen(options)) return std::unexpected(std::string("Nichts ausgewaehlt"));
  if (!game.staging) return std::unexpected(std::string("Kein Zwischenordner fuer die losen Dateien angegeben"));
  // No build step is part of this program yet; a request for content must not look like a
  // build that changed nothing.
  return std::unexpected(not_in_this_build_text("Der Inhaltsbau") + ": kein Bauschritt fuer die gewaehlten Inhalte");
}

}  // namespace bs
