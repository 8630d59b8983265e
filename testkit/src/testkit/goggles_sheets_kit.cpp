/*
 * Makes three small goggle pictures and wraps them in the different containers a content build can
 * read, and builds sheet packages for Sam's own materials. The pictures travel as one array in the
 * order diffuse, normal, specular, and the wrappers pick them by that position. The last part
 * swaps goggles heads and their sheets into the content game and packs its container anew.
 */
#include "testkit/goggles_sheets_kit.h"

#include <stdexcept>

#include "bild/png.h"
#include "testkit/content_game.h"
#include "testkit/da_mesh_kit.h"
#include "testkit/da_texture_kit.h"
#include "testkit/esam_tex_kit.h"
#include "testkit/goggles_head_kit.h"
#include "testkit/lin_writer.h"
#include "testkit/package_builder.h"
#include "testkit/pictures.h"
#include "testkit/properties.h"
#include "testkit/texture_writer.h"
#include "textur/texture_body.h"
#include "upkg/package.h"

namespace bs::testkit {
namespace {

// Same order as `GogglesKitMaterial::textures`, since one index picks both the property and the
// texture.
constexpr std::array<const char*, 3> kChannelProperties = {"Base", "Normal", "SpecularMask"};

}  // namespace

std::array<RgbaImage, 3> kit_goggle_pictures() {
  RgbaImage d = picture(8, 8, [](std::uint32_t x, std::uint32_t y) {
    // Red rises from 150 to 220 across and green from 160 to 195 down, so a flipped or shifted
    // picture is noticed and no value leaves the byte range.
    return Colour{static_cast<std::uint8_t>(150 + 10 * x), static_cast<std::uint8_t>(160 + 5 * y), 200, 255};
  });
  // Byte 3 is the alpha of the first pixel, whose colour stays.
  d.pixels[3] = 0;
  return {d, flat_picture(4, 4, {120, 140, 250, 255}), flat_picture(4, 4, {60, 60, 60, 255})};
}

std::vector<AssetItem> goggle_bundle_entries(const std::array<RgbaImage, 3>& pictures) {
  std::vector<AssetItem> entries;
  const std::array<const char*, 3> names = {"brille/gogo_d.png", "brille/gogo_n.png", "brille/gogo_s.png"};
  for (std::size_t k = 0; k < names.size(); ++k) {
    // The names follow the order of the pictures. `value()` throws when a picture cannot be
    // encoded, so a test stops here and not later on a broken entry.
    entries.push_back({names[k], std::make_shared<const Bytes>(encode_png(pictures[k]).value())});
  }
  return entries;
}

Bytes goggle_sam_package(const std::array<RgbaImage, 3>& pictures) {
  return da_texture_package({{"gogo_d", pictures[0]}, {"gogo_n", pictures[1]}});
}

Bytes goggle_sam_pc_package(const std::array<RgbaImage, 3>& pictures) {
  return da_texture_package({{"go_s_pc", pictures[2]}});
}

Bytes goggle_common_tex_lin(const std::array<RgbaImage, 3>& pictures, const std::optional<Bytes>& ingredients_tex) {
  LinWriter lin;
  lin.path_list({"..\\Textures\\sc4_Sam.utx", "..\\Textures\\sc4_Sam_PC.utx"});
  // The optional package is written ahead of the two goggle packages, while the path list above
  // names those two in either case.
  if (ingredients_tex) lin.file(whole_file("..\\Textures\\Ingredients_Tex.utx", *ingredients_tex, 512));
  lin.file(whole_file("..\\Textures\\sc4_Sam.utx", goggle_sam_package(pictures), 512));
  lin.file(whole_file("..\\Textures\\sc4_Sam_PC.utx", goggle_sam_pc_package(pictures), 512));
  return lin.build();
}

Bytes sam_sheet_package(const std::vector<GogglesKitTexture>& textures, const std::vector<GogglesKitMaterial>& materials) {
  std::vector<KitSamTexture> kit_textures;
  for (const GogglesKitTexture& t : textures) {
    // The side comes from the width alone, so the pictures have to be square.
    KitSamTexture kit{.name = t.name, .format = t.format, .side = t.image.width, .image = t.image, .smallest_mip = 4};
    // The link names the texture itself, so it needs no second texture in the package.
    if (t.linked_hires) kit.linked_hi_res = t.name;
    kit_textures.push_back(std::move(kit));
  }
  std::vector<KitSamMaterial> kit_materials;
  for (const GogglesKitMaterial& m : materials) {
    KitSamMaterial kit{.name = m.name, .channels = {}};
    for (std::size_t c = 0; c < 3; ++c) {
      if (m.textures[c].empty()) continue;
      // Only the first channel's property name can be chosen: with "Diffuse" the material has
      // Diffuse, Normal and SpecularMask. A channel skipped above leaves the others under their
      // own names.
      kit.channels.emplace_back(c == 0 ? m.diffuse_property : std::string(kChannelProperties[c]), m.textures[c]);
    }
    kit_materials.push_back(std::move(kit));
  }
  return esam_tex_package(kit_textures, kit_materials);
}

Bytes goggles_sam_sheet_package() {
  const TextureFormat dxt1 = TextureFormat::of(TextureFormatTag::DXT1);
  // Both materials use the same three textures and differ only in the property that names the
  // diffuse one, so a reader can be tested on either name with equal sheets.
  return sam_sheet_package(
      {
          {"ESam_Gear_D", flat_picture(64, 64, {100, 100, 100, 255}), TextureFormat::of(TextureFormatTag::RGBA8), true},
          {"ESam_Gear_N", flat_picture(64, 64, {128, 128, 255, 255}), dxt1},
          {"ESam_Gear_S", flat_picture(64, 64, {40, 40, 40, 255}), dxt1},
      },
      {
          {"ESam_Gear", {"ESam_Gear_D", "ESam_Gear_N", "ESam_Gear_S"}},
          {"ESam_GearDiffuse", {"ESam_Gear_D", "ESam_Gear_N", "ESam_Gear_S"}, "Diffuse"},
      });
}

Bytes goggles_head_sheet_package() {
  const TextureFormat dxt1 = TextureFormat::of(TextureFormatTag::DXT1);
  return sam_sheet_package(
      {
          {"ESam_Plastic_D", flat_picture(64, 64, {60, 60, 60, 255})},
          {"ESam_Plastic_N", flat_picture(64, 64, {128, 128, 255, 255}), dxt1},
          {"ESam_Plastic_S", flat_picture(64, 64, {30, 30, 30, 255}), dxt1},
      },
      {{"ESam_Plastic", {"ESam_Plastic_D", "ESam_Plastic_N", "ESam_Plastic_S"}}});
}

std::vector<GameFile> goggles_content_game_files() {
  // The entries have to be exchanged before the container is packed, because `dynamic_pc_umd`
  // builds it from their bytes. The suffixes keep the entries' folders and order unchanged.
  std::vector<GameFile> entries = content_game_entries();
  for (GameFile& entry : entries) {
    if (entry.relative.ends_with("ESam.ukx")) entry.bytes = goggles_esam_ukx({{.name = "SamA"}, {.name = "SamB"}});
    if (entry.relative.ends_with("ESam_TEX.utx")) entry.bytes = goggles_head_sheet_package();
  }
  std::vector<GameFile> files = minimal_game_files();
  for (GameFile& file : files) {
    // Only the container is replaced; the other files stay those of the minimal game.
    if (file.relative == "System\\dynamic-pc.umd") file.bytes = dynamic_pc_umd(entries);
  }
  return files;
}

KitBundlePart goggles_model_part() {
  KitBundlePart part = da_box_part({0, 0, 0}, {1, 1, 1}, "Goggles_Body");
  // The lens box spans y -1..0 and the housing y 0..1, so they meet at y 0 without overlapping,
  // and the two material names keep them apart in the joined part.
  append_part(part, da_box_part({0, -1, 0}, {1, 0, 1}, "Goggles_Light"));
  return part;
}

}  // namespace bs::testkit
