// Writes the built-in demo game folder: a synthetic Splinter Cell Chaos Theory installation made
// by the test kit, for trying the program without a real copy of the game.
// Usage: bs_make_demo_game <folder>
#include <cstdio>
#include <filesystem>

#include "testkit/game_folder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::filesystem::remove_all(root);
  bs::testkit::make_game_folder(root);
  std::printf("demo game folder: %s\n", root.string().c_str());
  return 0;
}
