/*
 * Makes two matching sides of a test: a Double Agent folder with program, meshes and textures, and
 * a game whose container has the places that content goes to. The game side starts from the plain
 * content game and swaps the bytes of three packages, so the remaining entries and the directory
 * order stay the same. The mesh and texture archives are each built from a package wrapped in a
 * .lin file.
 */
#include "testkit/da_content_game.h"

#include <string>
#include <string_view>

#include "testkit/content_game.h"
#include "testkit/da_mesh_kit.h"
#include "testkit/da_texture_kit.h"
#include "testkit/goggles_head_kit.h"
#include "testkit/goggles_sheets_kit.h"
#include "testkit/lin_writer.h"
#include "testkit/pe_writer.h"
#include "testkit/weapon_textures.h"

namespace bs::testkit {

Bytes double_agent_program() {
  // The markers are single-byte strings, each closed by a zero, while the save path is added as
  // UTF-16. A search for it has to look for two-byte characters.
  Bytes data;
  for (const std::string_view marker : {"SplinterCell4.pdb", "SCDA_DemoTracking", "HighResTex\\CommonTex.dbg"}) {
    data.insert(data.end(), marker.begin(), marker.end());
    data.push_back(0);
  }
  const Bytes save_path = utf16le("\\Ubisoft\\SplinterCell4\\Save");
  data.insert(data.end(), save_path.begin(), save_path.end());
  return pe_image_with_data(data);
}

std::vector<NamedPart> da_common_parts() {
  std::vector<NamedPart> parts = da_weapon_parts();
  parts.push_back({"google_SC4", goggles_model_part()});
  return parts;
}

Bytes da_common_lin(const std::vector<NamedPart>& parts) {
  LinWriter common;
  common.text("loading Ingredients_obj.usx");
  common.file(whole_file("..\\Common\\Ingredients_obj.usx", da_part_package(parts)));
  return common.build();
}

// The names alone tell these textures apart, since each gets the same 8 x 8 picture in one colour.
Bytes da_common_tex_lin(const std::vector<std::string_view>& texture_names) {
  std::vector<KitDaTexture> textures;
  for (const std::string_view name : texture_names) {
    textures.push_back({std::string(name), solid_picture(8, 8, 40, 90, 30)});
  }
  return goggle_common_tex_lin(kit_goggle_pictures(), da_texture_package(textures));
}

std::filesystem::path write_double_agent(const std::filesystem::path& folder) {
  const std::filesystem::path exe = folder / "SplinterCell4.exe";
  write_file(exe, double_agent_program());
  write_file(folder / "Common.lin", da_common_lin(da_common_parts()));
  write_file(folder / "CommonTex.lin", da_common_tex_lin(kDaWeaponSheets));
  return exe;
}

std::vector<GameFile> da_content_game_entries() {
  std::vector<GameFile> entries = content_game_entries();
  std::vector<KitWeaponTexture> textures;
  for (const char* name :
       {"FN2000_SAM_Frame_D", "FN2000_SAM_Frame_N", "FN2000_SAM_Frame_S", "Knife_SAM_D", "Knife_SAM_N", "Knife_SAM_S"}) {
    textures.push_back({.name = name, .min_side = 4});
  }
  // Matching is by the end of the path and is case-sensitive. An entry renamed in the content game
  // would silently keep its plain package here, so the two lists must change together.
  for (GameFile& entry : entries) {
    if (entry.relative.ends_with("Ingredients_Tex.utx")) entry.bytes = weapon_texture_package(textures);
    if (entry.relative.ends_with("ESam.ukx")) entry.bytes = goggles_esam_ukx({{.name = "SamA"}, {.name = "SamB"}});
    if (entry.relative.ends_with("ESam_TEX.utx")) entry.bytes = goggles_head_sheet_package();
  }
  return entries;
}

std::vector<GameFile> da_content_game_files() {
  std::vector<GameFile> files = minimal_game_files();
  for (GameFile& file : files) {
    if (file.relative == "System\\dynamic-pc.umd") file.bytes = dynamic_pc_umd(da_content_game_entries());
  }
  return files;
}

}  // namespace bs::testkit
