#pragma once
// A synthetic installed game: the files by which the program recognises a Splinter Cell Chaos
// Theory folder, laid out as on Windows (System\splintercell3.exe, System\dynamic-pc.umd,
// Data\StaticMeshes\Ingredients_Obj.usx). Later kits put real packages and containers inside.

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/files.h"

namespace bs::testkit {

struct GameFile {
  std::string relative;  // backslash-separated, as the game names it
  Bytes bytes;
};

// The files of a minimal game folder; each holds a short, recognisable byte pattern.
std::vector<GameFile> minimal_game_files();

// Writes the files under `root` (created when missing) and gives `root`.
std::filesystem::path make_game_folder(const std::filesystem::path& root,
                                       const std::vector<GameFile>& files = minimal_game_files());

}  // namespace bs::testkit
