#pragma once
// The weapon sheets taken from the user's Double Agent texture package: for each weapon
// material of the game the matching Double Agent diffuse, normal and specular texture, its top
// level decoded, its colours spread into the transparent pixels, named after the game's sheet.
// Channels Double Agent lacks get a flat neutral sheet of the diffuse sheet's size.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "bild/rgba_image.h"
#include "textur/sheet.h"
#include "upkg/package.h"

namespace bs {

struct DaSheets {
  std::vector<Sheet> sheets;
  std::vector<std::string> lines;  // the report
};

// The sheets of the weapons asked for, from Ingredients_Tex.utx or a .lin holding it. The rifle
// skin variant (0 standard, 1 camo, 2 arctic, 3 white) picks the diffuse textures of the rifle's
// frame and launcher. Errors: those of find_in_lin, "DA-Texturpaket: {}", "{}: ausserhalb",
// "{}: {}", "{}: {} nicht auspackbar", "kein einziges DA-Blatt gefunden".
// Whether the texture package (`package` parsed from `bytes`) holds any Texture that
// convert_da_textures reads, for any weapon and skin variant, with its data delivered by the
// .lin; without one that conversion fails with "kein einziges DA-Blatt gefunden".
bool holds_any_da_weapon_sheet(const Package& package, std::span<const std::uint8_t> bytes);

std::expected<DaSheets, std::string> convert_da_textures(std::span<const std::uint8_t> bytes, bool rifle, bool pistol,
                                                         bool knife, std::uint8_t variant);

}  // namespace bs
