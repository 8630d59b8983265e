/*
 * Gathers the weapon data that the base context holds and hands it to the installer together with
 * the build's current object and texture packages. Weapons the context lacks stay unset in the
 * inputs, and a base with none of the three ends the step early. Both packages and the report
 * reach the state only after the installer succeeded.
 */
#include "einbau/new_weapons_step.h"

namespace bs {

std::expected<NewWeaponInputs, std::string> new_weapon_inputs(const BuildContext& base) {
  NewWeaponInputs inputs;
  if (base.rifle_assets) {
    auto rifle = new_rifle_source(**base.rifle_assets, base.rifle_finish);
    if (!rifle) return std::unexpected(std::move(rifle.error()));
    inputs.rifle = std::move(*rifle);
  }
  inputs.pistol_data = base.pistol_asset;
  inputs.pistol_finish = base.pistol_finish;
  inputs.knife_data = base.knife_asset;
  inputs.knife_finish = base.knife_finish;
  // The optional is tested first, then the pointer in it, then the size, since each test reads
  // through the one before.
  if (base.knife_sheets && *base.knife_sheets && (*base.knife_sheets)->size() == 3) inputs.knife_sheets = base.knife_sheets;
  return inputs;
}

std::expected<void, std::string> run_new_weapons_step(BuildState& state, const BuildContext& base,
                                                      const PackageBytes& original) {
  if (!base.pistol_asset && !base.rifle_assets && !base.knife_asset) return {};
  auto inputs = new_weapon_inputs(base);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  auto tex = state.current_tex();
  if (!tex) return std::unexpected(std::move(tex.error()));
  const PackageBytes& obj = state.ingredients_obj ? *state.ingredients_obj : original;
  auto installed = install_new_weapons(obj, **tex, *inputs);
  // The rifle source goes with `inputs` when the step ends, whatever the outcome.
  if (!installed) return std::unexpected(std::move(installed.error()));
  // `obj` may refer to the package replaced here, so it must not be read from here on.
  state.ingredients_obj = std::move(installed->object_package);
  state.ingredients_tex = std::move(installed->texture_package);
  state.add_lines(std::move(installed->report));
  return {};
}

}  // namespace bs
