#pragma once
// Turns the user's selection into the content build's options: the chosen rows resolved to
// payloads of the asset store, the outfit assignments and the switches that say which weapons,
// parts, finishes and picture sets to build. An entry whose payload this build lacks gives an
// absent handle or a smaller set; only the high-detail rifle, which cannot be built without its
// combination, refuses with a message.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_store.h"
#include "auswahl/catalogue.h"
#include "bausatz/build_context.h"

namespace bs {

// The suits that wear a Double Agent outfit, in suit order: (suit, outfit) for every suit whose
// outfit row (slot A's row for all four when one outfit is chosen for all missions) is not off.
std::vector<OutfitPair> outfit_assignments(const Selection& selection);

// The build options for a selection, with payloads taken from `store`, or the message that ends
// the build before anything is written. Choices from Double Agent take the store's Double Agent
// set; a store without one leaves the set absent and hands over the folder of the user's Double
// Agent program instead (`double_agent_folder`, absent when none is linked), whose Common.lin
// and CommonTex.lin the content build then reads.
std::expected<BuildOptions, std::string> resolve_selection_assets(
    const Selection& selection, const AssetStore& store,
    const std::optional<std::filesystem::path>& double_agent_folder = std::nullopt);

// The same with the asset store built into this program.
std::expected<BuildOptions, std::string> resolve_selection_assets(
    const Selection& selection, const std::optional<std::filesystem::path>& double_agent_folder = std::nullopt);

}  // namespace bs
