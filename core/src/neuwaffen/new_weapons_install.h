#pragma once
// The content build's step that puts the new high-detail weapons into the game's packages: the
// rifle, the pistol and the knife, whichever were chosen. Their meshes go into the object package
// (Ingredients_Obj.usx) through the static mesh package rebuild; their sheets are rendered and
// packed to DXT1 chains on worker threads and written over the game's textures of the same names
// in the texture package (Ingredients_Tex.utx). No file is written here.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bausatz/build_context.h"
#include "neuwaffen/rifle_source.h"
#include "neuwaffen/sheet_packing.h"

namespace bs {

// What the step installs, filled from the build context. A weapon whose data is absent (or a
// null handle) is not installed.
struct NewWeaponInputs {
  WeaponSourceHandle rifle;                  // new_rifle_source of the rifle data and finish, or null
  std::optional<AssetHandle> pistol_data;    // BSPISTO1
  std::uint8_t pistol_finish = 0;            // 0..4
  std::optional<AssetHandle> knife_data;     // BSMESSR1
  // The knife's sheets D, N, S, each a packed sheet (BSBLATT1); used only when it holds three.
  std::optional<PayloadList> knife_sheets;
  std::uint8_t knife_finish = 0;             // 0 original, 1 stonewash, 2 black
};

struct NewWeaponsResult {
  std::vector<std::uint8_t> object_package;
  std::vector<std::uint8_t> texture_package;
  std::vector<std::string> report;
};

// Installs the chosen weapons into copies of the two packages and returns them with the report
// lines, or the first failure's text (the caller's bytes are never changed). `packing` passes
// its settings to the sheet packing.
std::expected<NewWeaponsResult, std::string> install_new_weapons(std::span<const std::uint8_t> object_package,
                                                                 std::span<const std::uint8_t> texture_package,
                                                                 const NewWeaponInputs& inputs,
                                                                 const SheetPackingOptions& packing = {});

// The rifle's render jobs, one per sheet index in the order of its sheet names: each bakes with
// `bake_sheet` (a refused bake fails the packing run) and is planned at that sheet's edge with
// the rifle bake's bytes per texel.
std::vector<SheetJob> rifle_sheet_jobs(const WeaponSourceHandle& rifle);

// The three sheet names of a job as owned texts.
std::array<std::string, 3> sheet_names_to_owned(const std::array<std::string_view, 3>& names);

}  // namespace bs
