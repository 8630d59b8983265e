#pragma once
// A synthetic installed game: the files by which the program recognises a Splinter Cell Chaos
// Theory folder, laid out as on Windows. System\dynamic-pc.umd is a real content container
// holding small real packages, a HUD layout and a DDS sheet, and
// Data\StaticMeshes\Ingredients_Obj.usx is a real package (the container's copy of it).

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/files.h"

namespace bs::testkit {

struct GameFile {
  std::string relative;  // backslash-separated, as the game names it
  Bytes bytes;
};

// Object data with a recognisable pattern, for objects that readers only carry.
Bytes object_bytes(std::size_t size, std::uint8_t seed);

// The synthetic Ingredients_Obj.usx: an SCX package with static meshes of the weapons.
Bytes ingredients_obj_package();

// The entries of the synthetic container, in its directory order: Ingredients_Obj.usx,
// Ingredients_Tex.utx, ESam.ukx, ESam_TEX.utx (all SCX packages), the HUD layout hud_PC.mgb and
// a DXT5 HUD sheet, each under its path in the game.
std::vector<GameFile> dynamic_pc_entries();

// A container holding `entries` (data in reverse directory order, as in the game).
Bytes dynamic_pc_umd(const std::vector<GameFile>& entries = dynamic_pc_entries());

// The files of a minimal game folder.
std::vector<GameFile> minimal_game_files();

// Writes the files under `root` (created when missing) and gives `root`.
std::filesystem::path make_game_folder(const std::filesystem::path& root,
                                       const std::vector<GameFile>& files = minimal_game_files());

// The snapshot (snapshot_tree) of a game folder that holds exactly `files`, with their folders.
TreeSnapshot snapshot_of(const std::vector<GameFile>& files);

}  // namespace bs::testkit
