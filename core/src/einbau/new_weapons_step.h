#pragma once
// The new-weapons step of the content build: the high-detail pistol, knife and rifle, built from
// data that comes with the program into Ingredients_Obj.usx and Ingredients_Tex.utx.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "einbau/build_context.h"
#include "einbau/build_state.h"
#include "neuwaffen/rifle_source.h"

namespace bs {

// What the high-detail weapons are built from.
struct NewWeaponSources {
  WeaponSourceHandle rifle;  // none without the rifle
  std::optional<AssetHandle> pistol;
  std::uint8_t pistol_finish = 0;
  std::optional<AssetHandle> knife;
  std::uint8_t knife_finish = 0;
  std::optional<std::array<AssetHandle, 3>> knife_sheets;  // D, N, S: only when the list holds three
};

// The sources of the base context: the rifle source made from its data in the chosen finish.
std::expected<NewWeaponSources, std::string> new_weapon_sources(const BuildContext& base);

// Runs the step when the base has the pistol's, the rifle's or the knife's data; `original` is
// Ingredients_Obj.usx as the container holds it, taken when no weapon pass changed it.
std::expected<void, std::string> run_new_weapons_step(BuildState& state, const BuildContext& base,
                                                      const PackageBytes& original);

}  // namespace bs
