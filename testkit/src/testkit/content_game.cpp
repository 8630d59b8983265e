/*
 * Assembles a small game in layers: object packages, textures and pictures become container
 * entries, the entries become a container, and the container takes its place in a minimal game
 * folder. The replacement pictures are larger than the sheets they stand against but keep their
 * proportions, and their asset names follow the file names of the container's pictures.
 */
#include "testkit/content_game.h"

#include <memory>

#include "testkit/dds_builder.h"
#include "testkit/magma_writer.h"
#include "testkit/package_builder.h"
#include "testkit/pictures.h"
#include "testkit/sheet_assets.h"
#include "testkit/weapon_package.h"
#include "testkit/weapon_textures.h"

namespace bs::testkit {
namespace {

// Number, size and fill byte all come from the same index: Sound_3 is made with length 43 and fill
// 3. A package built with a larger count therefore keeps its earlier sounds as they were and gains
// new ones behind them.
void add_sounds(PackageBuilder& b, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    b.add_export("Sound", "Sound_" + std::to_string(i), object_bytes(40 + i, static_cast<std::uint8_t>(i)));
  }
}

}  // namespace

// The sounds come after the three meshes, so a larger `extra` leaves the meshes' place in the
// export order alone.
Bytes content_sam_package(int extra) {
  PackageBuilder b(PackageLayout::Scx);
  b.add_export("SkeletalMesh", "SamA", object_bytes(160, 0x07));
  b.add_export("SkeletalMesh", "Sam_Naked", object_bytes(120, 0x17));
  b.add_export("SkeletalMesh", "SamB", object_bytes(120, 0x27));
  add_sounds(b, 0, extra);
  return b.build();
}

Bytes content_sound_package(int extra) {
  PackageBuilder b(PackageLayout::Plain);
  add_sounds(b, 0, 2 + extra);
  return b.build();
}

// The layout gives alarm.dds as 256 x 256, which has to agree with the sheet made two lines below
// it.
std::vector<GameFile> content_game_entries() {
  return {
      {"Data\\StaticMeshes\\Ingredients_Obj.usx", da_weapon_meshes_package()},
      {"Data\\Textures\\Ingredients_Tex.utx",
       weapon_texture_package({{.name = "FN2000_SAM_Frame_D"}, {.name = "FN57_SAM_D", .width = 32, .height = 32}})},
      {"Data\\Animations\\ESam.ukx", content_sam_package()},
      {"Data\\Textures\\ESam_TEX.utx", weapon_texture_package({{.name = "ESam_Body_D"}})},
      {std::string(kContentHudLayout), make_magma_layout({{"Textures\\HUD\\alarm.dds", 256, 256}})},
      {std::string(kContentHudSheet), make_dds(DdsForm::DXT5, 256, 256)},
      {std::string(kContentMapPicture), make_dds(DdsForm::DXT1, 128, 64)},
      {std::string(kContentLoadingPicture), make_dds(DdsForm::DXT1, 64, 256)},
      {std::string(kContentSoundPackage), content_sound_package()},
  };
}

// The container is found by its exact relative path; if the minimal game named it differently, its
// bytes would stay as they were.
std::vector<GameFile> content_game_files() {
  std::vector<GameFile> files = minimal_game_files();
  for (GameFile& file : files) {
    if (file.relative == "System\\dynamic-pc.umd") file.bytes = dynamic_pc_umd(content_game_entries());
  }
  return files;
}

BuildGame content_build_game(const std::filesystem::path& root) {
  BuildGame game;
  game.root = root;
  game.system = root / "System";
  game.container = game.system / "dynamic-pc.umd";
  game.static_meshes = root / "Data" / "StaticMeshes";
  game.ingredients_obj = game.static_meshes / "Ingredients_Obj.usx";
  game.game_running = [] { return false; };
  return game;
}

AssetSet content_hud_pictures() {
  return std::make_shared<const std::vector<AssetItem>>(
      std::vector<AssetItem>{png_asset("hud/alarm.png", flat_picture(512, 512, {200, 40, 40, 255}))});
}

// Both are four times as large per side as the container's pictures: 128 x 64 becomes 512 x 256,
// and 64 x 256 becomes 256 x 1024.
AssetSet content_map_pictures() {
  return std::make_shared<const std::vector<AssetItem>>(std::vector<AssetItem>{
      png_asset("maps/map_bank.png", flat_picture(512, 256, {20, 90, 200, 255})),
      png_asset("maps/03_bank_loading_2.png", flat_picture(256, 1024, {240, 200, 30, 255})),
  });
}

}  // namespace bs::testkit
