#pragma once
// The HUD sheet installer: replaces the game's HUD sheets with the pictures of the chosen set
// and makes the binary layouts announce the new sheet sizes. Works in memory: the container is
// only read, and the new entries come back for the content build to write as loose files.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "bausatz/build_context.h"
#include "hud/hud_sheets.h"
#include "hud/sheet_rebuild.h"
#include "umd/umd_archive.h"

namespace bs {

// Builds a new DDS file for every row of hud::VERBESSERT that has a picture in `pictures`
// (names "hud/<name>.png", "hud/<name>.modern.png", "hud/<name>.weich.png"), in the old sheet's
// format and with one level, then patches the layouts that name a replaced sheet. `hud_modern`
// takes a row's ".modern.png" picture where the set has one; otherwise `hud_soft` takes the
// ".weich.png" picture of rows with a soft variant. A picture whose name is not of that form or
// names no row fails the whole call before anything is read; a row without a picture is skipped;
// a sheet missing from the container is an error, a layout missing from it is not.
// `replacements` is empty exactly when no sheet was replaced: sheets first (table order), then
// layouts (layout order), each under the name the container directory spells.
std::expected<SheetInstallResult, std::string> install_hud(const UmdArchive& archive,
                                                           std::span<const AssetItem> pictures, bool hud_soft,
                                                           bool hud_modern);

// The same over another table and layout list (tests run a few rows).
std::expected<SheetInstallResult, std::string> install_hud_sheets(const UmdArchive& archive,
                                                                  std::span<const AssetItem> pictures, bool hud_soft,
                                                                  bool hud_modern, std::span<const HudSheet> table,
                                                                  std::span<const std::string_view> layouts);

}  // namespace bs
