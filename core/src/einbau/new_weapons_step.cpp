#include "einbau/new_weapons_step.h"

#include "einbau/error_texts.h"

namespace bs {
namespace {

// The one call into the new weapons' installer, which is not part of this program yet: asking
// for a high-detail weapon fails here, after its inputs were taken, rather than building nothing.
std::expected<void, std::string> install_new_weapons_step(BuildState&, const PackageBytes&,
                                                          const NewWeaponSources&) {
  return std::unexpected(not_in_this_build_text("Der Einbau der neuen Waffen (Pistole, Messer, Gewehr)"));
}

}  // namespace

std::expected<NewWeaponSources, std::string> new_weapon_sources(const BuildContext& base) {
  NewWeaponSources sources;
  if (base.rifle_assets) {
    auto rifle = new_rifle_source(**base.rifle_assets, base.rifle_finish);
    if (!rifle) return std::unexpected(std::move(rifle.error()));
    sources.rifle = std::move(*rifle);
  }
  sources.pistol = base.pistol_asset;
  sources.pistol_finish = base.pistol_finish;
  sources.knife = base.knife_asset;
  sources.knife_finish = base.knife_finish;
  if (base.knife_asset && base.knife_sheets && (*base.knife_sheets)->size() == 3) {
    const std::vector<AssetHandle>& list = **base.knife_sheets;
    sources.knife_sheets = std::array<AssetHandle, 3>{list[0], list[1], list[2]};
  }
  return sources;
}

std::expected<void, std::string> run_new_weapons_step(BuildState& state, const BuildContext& base,
                                                      const PackageBytes& original) {
  if (!base.pistol_asset && !base.rifle_assets && !base.knife_asset) return {};
  auto sources = new_weapon_sources(base);
  if (!sources) return std::unexpected(std::move(sources.error()));
  if (auto tex = state.current_tex(); !tex) return std::unexpected(std::move(tex.error()));
  const PackageBytes& obj = state.ingredients_obj ? *state.ingredients_obj : original;
  // The rifle source is released with `sources` when the step ends.
  return install_new_weapons_step(state, obj, *sources);
}

}  // namespace bs
