#pragma once
// The weapon steps of the content build: the weapon passes over Ingredients_Obj.usx and the
// weapon sheets written into Ingredients_Tex.utx.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bausatz/build_context.h"
#include "einbau/build_state.h"
#include "textur/sheet.h"

namespace bs {

// Each pass that builds a weapon with its variant, in order, each on the package the pass before
// left; `original` is Ingredients_Obj.usx as the container holds it.
std::expected<void, std::string> run_weapon_passes(BuildState& state, std::span<const BuildContext> passes,
                                                   const PackageBytes& original);

// Which weapons' sheets the passes ask of Double Agent.
struct DaSheetWishes {
  bool rifle = false;
  bool pistol = false;
  bool knife = false;

  bool any() const { return rifle || pistol || knife; }
};

DaSheetWishes da_sheet_wishes(std::span<const BuildContext> passes, const BuildContext& base);

// The new-design pistol's sheets, built from Ingredients_Tex.utx before the new weapons change it,
// for the first pass of variant 3 or 4 that builds the pistol; nothing without such a pass.
std::expected<std::optional<std::vector<Sheet>>, std::string> run_new_design_sheets(
    BuildState& state, std::span<const BuildContext> passes);

// After the new weapons: the new-design pistol's sheets, the Double Agent weapon sheets and, with
// a sheet mode, the rest of the fixed weapon sheets, written through the weapon texture atlas.
// Runs only when one of them is asked for.
std::expected<void, std::string> run_weapon_sheet_step(BuildState& state, std::span<const BuildContext> passes,
                                                       const BuildContext& base,
                                                       std::optional<std::vector<Sheet>> new_design_sheets);

}  // namespace bs
