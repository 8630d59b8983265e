// Writes the built-in demo game folder: a synthetic Splinter Cell Chaos Theory installation made
// by the test kit, for trying the program without a real copy of the game. With --lanthorn the
// game carries the traces the older tool SCCT Lanthorn leaves (changed container entries with
// their backups, the hidden entry, the marker, a loose package file), and the tool prints the
// SHA-256 of the container as it was before them. The program undoes container changes only
// towards the known original container of the game, which a synthetic container is not, so on
// this game it refuses and changes nothing; patch records are left out. The marker names the
// game folder as --marker-root gives it (the program's view under Wine), else as <folder> is
// written.
// Usage: bs_make_demo_game <folder> [--lanthorn [--marker-root <text>]]; any other option is
// refused before anything is written.
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "sha256/sha256.h"
#include "testkit/demo_game_args.h"
#include "testkit/game_folder.h"
#include "testkit/lanthorn_game.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto parsed = bs::testkit::parse_demo_game_args(args);
  if (!parsed) {
    std::fprintf(stderr, "usage: %s <folder> [--lanthorn [--marker-root <text>]]\n",
                 argc > 0 ? argv[0] : "bs_make_demo_game");
    return 2;
  }
  const std::filesystem::path& root = parsed->folder;
  std::filesystem::remove_all(root);
  if (!parsed->lanthorn) {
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
  const auto game = bs::testkit::make_lanthorn_game(root, traces, parsed->marker_root);
  std::printf("demo game folder with the older tool's traces: %s\n", root.string().c_str());
  std::printf("original container SHA-256: %s\n", bs::sha256_hex(game.original_container).c_str());
  return 0;
}
