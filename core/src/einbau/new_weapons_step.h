#pragma once
// The new-weapons step of the content build: the high-detail pistol, knife and rifle, built from
// data that comes with the program into Ingredients_Obj.usx and Ingredients_Tex.utx.

#include <expected>
#include <string>

#include "bausatz/build_context.h"
#include "einbau/build_state.h"
#include "neuwaffen/new_weapons_install.h"

namespace bs {

// The installer's inputs from the base context: the rifle source made from its data in the
// chosen finish, the pistol and the knife data with their finishes, and the knife's three packed
// sheets when the list holds exactly three.
std::expected<NewWeaponInputs, std::string> new_weapon_inputs(const BuildContext& base);

// Runs the step when the base has the pistol's, the rifle's or the knife's data; `original` is
// Ingredients_Obj.usx as the container holds it, taken when no weapon pass changed it. Both
// packages the installer returns become current.
std::expected<void, std::string> run_new_weapons_step(BuildState& state, const BuildContext& base,
                                                      const PackageBytes& original);

}  // namespace bs
