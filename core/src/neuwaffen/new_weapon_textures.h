#pragma once
// The new weapons' side of the weapon texture package (Ingredients_Tex.utx): how far down each
// game texture's chain goes, so that a new sheet ends at the same smallest level, and writing a
// packed DXT1 sheet over the texture of its name.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "neuwaffen/sheet_packing.h"

namespace bs {

// The stop sizes D, N, S of one job's three textures: the smaller side of each texture's last
// level (at least 1), or 4 for a texture without levels. Each name must have a Texture export
// lying inside the package, readable and in DXT1. Errors: the package's text, "{}: das Paket hat
// keinen Platz dafuer", "{} liegt ausserhalb", "{}: {}" (the read error) and "{}: erwartet DXT1,
// gefunden {}".
std::expected<StopSizes, std::string> find_texture_export(std::span<const std::uint8_t> package,
                                                          const std::array<std::string, 3>& names);

// `package` with `sheet` written over the first Texture export named `name`: the sheet's levels,
// its size, format DXT1 and no palette, the other properties kept. Appends the report line
// "{}: {}x{} -> {}x{} (DXT1, farbtreu gepackt), {} -> {} Mipstufen". The jump marks of the
// textures behind it are stale afterwards until refreshed. Errors as above, and those of the
// texture body writer.
std::expected<std::vector<std::uint8_t>, std::string> write_packed_sheet(std::span<const std::uint8_t> package,
                                                                         std::string_view name,
                                                                         const PackedSheet& sheet,
                                                                         std::vector<std::string>& report);

}  // namespace bs
