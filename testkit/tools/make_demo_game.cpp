// Writes the built-in demo game folder: a synthetic Splinter Cell Chaos Theory installation made
// by the test kit, for trying the program without a real copy of the game. With --lanthorn the
// game carries the traces the older tool SCCT Lanthorn leaves (changed container entries with
// their backups, the hidden entry, the marker, a loose package file), and the tool prints the
// SHA-256 of the container as it was before them, which the undo must give back. Patch records
// are left out: the program writes them back only onto the known original container of the
// game, which a synthetic container is not. The marker names the game folder as
// --marker-root gives it (the program's view under Wine), else as <folder> is written.
// Usage: bs_make_demo_game <folder> [--lanthorn [--marker-root <text>]]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "sha256/sha256.h"
#include "testkit/game_folder.h"
#include "testkit/lanthorn_game.h"

int main(int argc, char** argv) {
  const bool lanthorn = (argc == 3 || argc == 5) && std::strcmp(argv[2], "--lanthorn") == 0;
  const bool marker_root = argc == 5 && std::strcmp(argv[3], "--marker-root") == 0;
  if (argc != 2 && !(lanthorn && (argc == 3 || marker_root))) {
    std::fprintf(stderr, "usage: %s <folder> [--lanthorn [--marker-root <text>]]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::filesystem::remove_all(root);
  if (!lanthorn) {
    bs::testkit::make_game_folder(root);
    std::printf("demo game folder: %s\n", root.string().c_str());
    return 0;
  }
  using bs::testkit::LanthornTrace;
  std::vector<LanthornTrace> traces;
  for (const auto trace : bs::testkit::kAllLanthornTraces) {
    // Its restore looks for the entry by the name that the hidden entry lacks until it is unhidden.
    if (trace == LanthornTrace::ObjBackup) continue;
    if (trace == LanthornTrace::PatchRecord || trace == LanthornTrace::SilencerRecord) continue;
    traces.push_back(trace);
  }
  const auto game = bs::testkit::make_lanthorn_game(root, traces, marker_root ? std::string_view(argv[4]) : "");
  std::printf("demo game folder with the older tool's traces: %s\n", root.string().c_str());
  std::printf("original container SHA-256: %s\n", bs::sha256_hex(game.original_container).c_str());
  return 0;
}
