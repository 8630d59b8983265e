#pragma once
// Sheets that come already packed (BSBLATT1): a DXT1 sheet with its whole mip chain, so that the
// knife's sheets need not be baked and packed during the install when their chains end where the
// game's textures end; and the test whether they do.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "neuwaffen/sheet_packing.h"

namespace bs {

inline constexpr std::string_view kLauncherSheetDamaged = "a packed sheet of the launcher is damaged";

// Header: magic "BSBLATT1", u32 width and height (powers of two up to 4096), u32 level count
// (1..16); then per level u32 width, height and byte count and the DXT1 blocks. Each level's byte
// count must be that of its size, the first level must have the header's size and the data must
// end after the last level. Every fault gives kLauncherSheetDamaged.
std::expected<PackedSheet, std::string> read_launcher_sheet(std::span<const std::uint8_t> data);

// Whether every sheet's chain ends exactly at its stop size: its last level has a side not above
// the stop size and no earlier level has one, as a chain the packer makes would end.
bool packed_sheets_fit(const PackedSheetSet& sheets, const StopSizes& stop_sizes);

}  // namespace bs
