#pragma once
// The names and ids of the asset store's eight tables. Within a table the ids run up by one from
// the first, in the order of the names. This file has no dependencies beyond the standard
// library: the asset packer, a build-time program, compiles it too.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bs {

enum class AssetTable : std::uint8_t {
  FiveSeven,    // 2000-2023: the custom high-poly pistol's pictures and models
  DoubleAgent,  // 3000-3069: parts, sheets and outfits taken from Double Agent
  Hud,          // 4000-4131: HUD sheets
  Maps,         // 4500-4568: mission map pictures and loading pictures
  Pistol,       // 5000: the high-detail pistol
  Rifle,        // 5100-5111: the high-detail rifle in its twelve part combinations
  Knife,        // 5200-5209: the high-detail knife, model then sheets
  Sam,          // 6000-6003: Sam and goggles
};

inline constexpr AssetTable kAllAssetTables[] = {AssetTable::FiveSeven, AssetTable::DoubleAgent, AssetTable::Hud,
                                                 AssetTable::Maps,      AssetTable::Pistol,      AssetTable::Rifle,
                                                 AssetTable::Knife,     AssetTable::Sam};

std::uint32_t asset_table_first_id(AssetTable table);

// The entry names of a table in id order.
const std::vector<std::string>& asset_table_names(AssetTable table);

}  // namespace bs
