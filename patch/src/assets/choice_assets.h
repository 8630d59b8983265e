#pragma once
// Which choices of the selection catalogue this build can make, judged by the asset store it
// carries. A choice built from entries of the store is coming soon when the store lacks them. A
// choice built from the user's own Double Agent (its weapons, the rifle's parts and skins, its
// goggles) is read from the user's Common.lin and CommonTex.lin when the store holds no Double
// Agent set, so it never waits for the store; it only needs the user's copy linked. The outfits
// need the skin blocks of the store's Double Agent set, which no Double Agent file gives, and
// "one outfit for all missions" is coming soon while every outfit is.

#include "assets/asset_store.h"
#include "auswahl/catalogue.h"

namespace bs {

// The choices whose data `store` lacks.
ComingSoon coming_soon_choices(const AssetStore& store);

// The same for the asset store built into this program; a store that cannot be opened holds
// nothing.
ComingSoon built_in_coming_soon();

}  // namespace bs
