/*
 * Builds a small installed game in memory as a list of relative names with bytes, then writes it
 * to disk or turns it into the snapshot expected of it. Packages go into container entries, the
 * entries into the container, and the container into the file list. The content depends on fixed
 * sizes and seeds alone, so a test can call a builder again to get the bytes it should find.
 */
#include "testkit/game_folder.h"

#include "testkit/dds_builder.h"
#include "testkit/package_builder.h"
#include "testkit/umd_builder.h"

namespace bs::testkit {

// Each byte is the seed plus 13 times its index, cut to 8 bits: seed 0x31 starts 0x31, 0x3e, 0x4b.
// Since 13 is odd, the pattern repeats only after 256 bytes, so a shifted or shortened copy shows.
Bytes object_bytes(std::size_t size, std::uint8_t seed) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 13);
  return out;
}

namespace {

// The shader's name comes from the texture's: "ESam_Body" gives "ESam_Body_Shader". The sizes and
// seeds differ so that the two bodies cannot be mistaken for each other.
Bytes texture_package(const char* texture_name) {
  PackageBuilder b(PackageLayout::Scx);
  b.add_export("Texture", texture_name, object_bytes(96, 0x31));
  b.add_export("Shader", std::string(texture_name) + "_Shader", object_bytes(24, 0x52));
  return b.build();
}

Bytes esam_package() {
  PackageBuilder b(PackageLayout::Scx);
  b.add_export("SkeletalMesh", "ESam", object_bytes(160, 0x07));
  b.add_export("MeshAnimation", "ESamAnims", object_bytes(48, 0x44));
  return b.build();
}

}  // namespace

Bytes ingredients_obj_package() {
  PackageBuilder b(PackageLayout::Scx);
  b.add_export("StaticMesh", "SC_Pistol", object_bytes(120, 0x11));
  b.add_export("StaticMesh", "SC_Rifle", object_bytes(200, 0x22));
  b.add_export("StaticMesh", "SC_Knife", object_bytes(64, 0x33));
  return b.build();
}

std::vector<GameFile> dynamic_pc_entries() {
  return {
      {"Data\\StaticMeshes\\Ingredients_Obj.usx", ingredients_obj_package()},
      {"Data\\Textures\\Ingredients_Tex.utx", texture_package("Ingredients_Skin")},
      {"Data\\Animations\\ESam.ukx", esam_package()},
      {"Data\\Textures\\ESam_TEX.utx", texture_package("ESam_Body")},
      {"Data\\Magma\\DataPC\\hud_PC.mgb", bytes_of("<REGION> hud_weapons 64 64 </REGION>\r\n")},
      {"Data\\Magma\\DataPC\\Textures\\HUD\\hud_weapons.dds", make_dds(DdsForm::DXT5, 64, 64, 7)},
  };
}

Bytes dynamic_pc_umd(const std::vector<GameFile>& entries) {
  UmdBuilder b;
  for (const GameFile& e : entries) b.add_entry(e.relative, e.bytes);
  return b.build();
}

std::vector<GameFile> minimal_game_files() {
  return {
      {"System\\splintercell3.exe", bytes_of("MZ synthetic splintercell3.exe")},
      {"System\\dynamic-pc.umd", dynamic_pc_umd()},
      {"Data\\StaticMeshes\\Ingredients_Obj.usx", ingredients_obj_package()},
  };
}

std::filesystem::path make_game_folder(const std::filesystem::path& root, const std::vector<GameFile>& files) {
  // Created here too, so that an empty file list still leaves an existing root.
  std::filesystem::create_directories(root);
  for (const GameFile& file : files) write_file(game_path(root, file.relative), file.bytes);
  return root;
}

TreeSnapshot snapshot_of(const std::vector<GameFile>& files) {
  TreeSnapshot out;
  for (const GameFile& file : files) {
    out[file.relative] = std::string(file.bytes.begin(), file.bytes.end());
    // Each backslash ends one parent folder: "Data\StaticMeshes\Ingredients_Obj.usx" is cut at 4
    // and 17 and adds "Data" and "Data\StaticMeshes". Folders shared by several files are simply
    // set again. The names must use backslashes, since a forward slash would add no folder.
    for (std::size_t cut = file.relative.find('\\'); cut != std::string::npos; cut = file.relative.find('\\', cut + 1)) {
      out[file.relative.substr(0, cut)] = "<dir>";
    }
  }
  return out;
}

}  // namespace bs::testkit
