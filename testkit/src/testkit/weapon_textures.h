#pragma once
// Writes a weapon texture package (like the game's Ingredients_Tex.utx) for tests: Texture
// exports in DXT1, DXT5, RGBA8 or P8 with whole mip chains whose jump marks are right for where
// each body ends up, textures without levels, and exports of other classes, named like a sheet
// or carrying filler bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bild/rgba_image.h"
#include "testkit/files.h"
#include "textur/texture_types.h"

namespace bs::testkit {

struct KitWeaponTexture {
  std::string name;
  TextureFormat format = TextureFormat::of(TextureFormatTag::DXT1);
  std::uint32_t width = 16;
  std::uint32_t height = 16;
  std::uint32_t min_side = 1;  // the chain is halved while both sides are greater than this
  bool no_mips = false;        // a body with the properties and a level count of 0
  std::size_t trailing = 0;    // bytes after the last level, which a rewrite would drop
  std::string class_name = "Texture";
  std::optional<Bytes> raw_body = std::nullopt;  // the export's data as it is, in place of a texture body
};

// The package in the plain layout, exports in list order. P8 levels hold a pattern of colour
// numbers (no palette); the other formats come from the program's own encoder, of a picture of
// colour steps.
Bytes weapon_texture_package(const std::vector<KitWeaponTexture>& textures);

// The picture the package's textures are encoded from (16 × 16 bands of colour).
RgbaImage kit_texture_picture(std::uint32_t width, std::uint32_t height);

}  // namespace bs::testkit
