#pragma once
// Writes a synthetic ESam_TEX.utx (Sam's texture package) for tests, in the SCX layout the game
// uses, so that objects can be appended to it: Texture exports with whole mip chains and jump
// marks that are right for where each body ends up, and material exports whose Object
// properties point at them.
//
//   Bytes tex = esam_tex_for_materials({"SamSuit", "SamSleeve", "SamEye"});
//   // every material: Base, Normal, SpecularMask -> "SamSuit_D" (DXT1), "SamSuit_N" (DXT1),
//   // "SamSuit_S" (RGBA8), 16 x 16 each

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bild/rgba_image.h"
#include "testkit/files.h"
#include "testkit/package_builder.h"
#include "textur/texture_types.h"

namespace bs::testkit {

struct KitSamTexture {
  std::string name;
  TextureFormat format = TextureFormat::of(TextureFormatTag::DXT1);
  std::uint32_t side = 16;
  // The name of another kit texture that an Object property LinkedHiResTexture points at.
  std::optional<std::string> linked_hi_res = std::nullopt;
  std::string class_name = "Texture";  // another class holds the same body
  // A picture of its own in place of the kit's side x side one, and where its chain stops.
  std::optional<RgbaImage> image = std::nullopt;
  std::uint32_t smallest_mip = 1;
};

struct KitSamMaterial {
  std::string name;
  // (property name, kit texture name) as Object properties in this order, such as
  // {"Base", "SamSuit_D"}, {"Diffuse", ...}, {"Normal", ...}, {"SpecularMask", ...}.
  std::vector<std::pair<std::string, std::string>> channels;
  std::string class_name = "Shader";
};

// The package: the textures first (in list order), then the materials. Every texture name a
// material or a link names must be in `textures`. The plain layout makes a package to which
// nothing can be appended.
Bytes esam_tex_package(const std::vector<KitSamTexture>& textures, const std::vector<KitSamMaterial>& materials,
                       PackageLayout layout = PackageLayout::Scx);

// Every material with Base, Normal and SpecularMask pointing at textures of its own: "{}_D" and
// "{}_N" in DXT1, "{}_S" in RGBA8, 16 x 16.
Bytes esam_tex_for_materials(const std::vector<std::string>& materials);

}  // namespace bs::testkit
