#pragma once
// The Double Agent goggles' sheets for tests, in each form the content build takes them: bundle
// entries "brille/gogo_*.png", the packages sc4_Sam.utx (gogo_d, gogo_n) and sc4_Sam_PC.utx
// (go_s_pc), and a CommonTex.lin holding both (and, when given, Ingredients_Tex.utx). Also a
// Sam sheet package (ESam_TEX.utx, SCX layout) with goggles materials whose Base, Normal and
// SpecularMask point at textures, with right jump marks.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "bausatz/build_context.h"
#include "bild/rgba_image.h"
#include "testkit/da_mesh_kit.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "textur/texture_types.h"

namespace bs::testkit {

// D (8 × 8, bright, its first pixel transparent), N (4 × 4) and S (4 × 4).
std::array<RgbaImage, 3> kit_goggle_pictures();

// "brille/gogo_d.png", "brille/gogo_n.png", "brille/gogo_s.png" with the pictures as PNG.
std::vector<AssetItem> goggle_bundle_entries(const std::array<RgbaImage, 3>& pictures);

// sc4_Sam.utx with gogo_d and gogo_n, and sc4_Sam_PC.utx with go_s_pc, in RGBA8.
Bytes goggle_sam_package(const std::array<RgbaImage, 3>& pictures);
Bytes goggle_sam_pc_package(const std::array<RgbaImage, 3>& pictures);

// A CommonTex.lin with sc4_Sam.utx and sc4_Sam_PC.utx, and Ingredients_Tex.utx when given.
Bytes goggle_common_tex_lin(const std::array<RgbaImage, 3>& pictures,
                            const std::optional<Bytes>& ingredients_tex = std::nullopt);

struct GogglesKitTexture {
  std::string name;
  RgbaImage image;
  TextureFormat format = TextureFormat::of(TextureFormatTag::RGBA8);
  bool linked_hires = false;  // a LinkedHiResTexture property naming the texture itself
};

// A material whose properties name the textures D, N, S; an empty name leaves that property out.
struct GogglesKitMaterial {
  std::string name;
  std::array<std::string, 3> textures;
  std::string diffuse_property = "Base";
};

// ESam_TEX.utx: the textures (whole chains down to 4), then the materials (class "Shader").
Bytes sam_sheet_package(const std::vector<GogglesKitTexture>& textures, const std::vector<GogglesKitMaterial>& materials);

// The usual one: "ESam_Gear_D" (64 × 64 RGBA8, grey 100, with a LinkedHiResTexture),
// "ESam_Gear_N" and "ESam_Gear_S" (DXT1), the material "ESam_Gear" over them and the material
// "ESam_GearDiffuse" that names its diffuse sheet by "Diffuse".
Bytes goggles_sam_sheet_package();

// ESam_TEX.utx for the goggles heads of goggles_head_kit: the housing material "ESam_Plastic"
// over "ESam_Plastic_D" (64 × 64 RGBA8), "ESam_Plastic_N" and "ESam_Plastic_S" (DXT1).
Bytes goggles_head_sheet_package();

// The content game with ESam.ukx holding the standard goggles heads SamA and SamB and
// ESam_TEX.utx from goggles_head_sheet_package.
std::vector<GameFile> goggles_content_game_files();

// The Double Agent goggles' model as a bundle part: a housing box ("Goggles_Body") and a lens
// box ("Goggles_Light").
KitBundlePart goggles_model_part();

}  // namespace bs::testkit
