#include "testkit/game_folder.h"

namespace bs::testkit {

std::vector<GameFile> minimal_game_files() {
  return {
      {"System\\splintercell3.exe", bytes_of("MZ synthetic splintercell3.exe")},
      {"System\\dynamic-pc.umd", bytes_of("synthetic dynamic-pc.umd")},
      {"Data\\StaticMeshes\\Ingredients_Obj.usx", bytes_of("synthetic Ingredients_Obj.usx")},
  };
}

std::filesystem::path make_game_folder(const std::filesystem::path& root, const std::vector<GameFile>& files) {
  std::filesystem::create_directories(root);
  for (const GameFile& file : files) write_file(game_path(root, file.relative), file.bytes);
  return root;
}

}  // namespace bs::testkit
