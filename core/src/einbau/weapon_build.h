#pragma once
// One weapon pass of the content build over the game's `Ingredients_Obj.usx`: it decides where
// the pistol's parts come from, lists a part builder for each weapon mesh the pass changes and
// applies the list through the package rebuild, which checks every mesh it did not mean to
// change.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "bausatz/build_context.h"
#include "einbau/weapon_parts.h"
#include "waffen/mesh_package_rebuild.h"

namespace bs {

// The service pistol for a pass on the pistol with variant 3, the FiveSeven with variant 4, else
// the game's own parts.
PistolSource pistol_source(const BuildContext& context);

// The new package and this pass's report lines (the pistol model's lines first, each with the
// model's name in front, then the rebuild's), or one error text; the caller's bytes never
// change. Variant 0 gives a copy and no lines; variant 5 puts parts of the user's Double Agent
// weapons in place of the game's (see da_weapon_parts.h).
std::expected<RebuiltPackage, std::string> build_weapons(std::span<const std::uint8_t> package,
                                                         const BuildContext& context);

}  // namespace bs
