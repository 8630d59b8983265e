#pragma once
// Synthetic games in which the older tool SCCT Lanthorn left its traces, each kind on its own or
// several together: changed container entries with their backups, bytes patched in place with
// their patch records, the hidden directory entry, the marker, the loose package file and a
// rewritten container that was never swapped in. Each game comes with the files it must hold
// once the traces are undone.
//
//   const auto game = make_lanthorn_game(dir / "SCCT", {LanthornTrace::HudBackup, LanthornTrace::Marker});
//   ... undo ...
//   EXPECT_EQ(read_file(game.root / "System" / "dynamic-pc.umd"), game.original_container);

#include <filesystem>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "testkit/files.h"
#include "testkit/game_folder.h"

namespace bs::testkit {

enum class LanthornTrace {
  ObjBackup,       // Ingredients_Obj.usx grown in the container, its original bytes in System\<entry>.original
  TexBackup,       // Ingredients_Tex.utx changed (same size), likewise
  SamBackup,       // ESam.ukx changed, likewise
  SamTexBackup,    // ESam_TEX.utx changed, likewise
  HudBackup,       // the HUD sheet changed, its original in System\HUD.original
  MapsBackup,      // the mission picture changed, its original in System\Maps.original
  LoadingsBackup,  // the loading picture changed, its original in System\GenLoadings.original
  PatchRecord,     // 32 bytes of Ingredients_Obj.usx changed in place, the old ones in System\paket.bak
  SilencerRecord,  // 8 further bytes of it, in System\silencer.bak
  HiddenEntry,     // Ingredients_Obj.usx renamed Ingredients_Obz.usx in the directory (not with ObjBackup,
                   // whose restore looks for the entry by its own name before it is unhidden)
  Marker,          // System\scct-torvel.txt
  LooseFile,       // a loose Data\StaticMeshes\Ingredients_Obj.usx, alone in its folder, and the marker
  LooseFileOverEarlier,  // a loose file over an earlier one, kept as Ingredients_Obj.usx.vorher (no marker)
  StaleRewrite,    // System\dynamic-pc.umd.neu, a rewrite never swapped in
};

inline constexpr std::initializer_list<LanthornTrace> kAllLanthornTraces = {
    LanthornTrace::ObjBackup,   LanthornTrace::TexBackup,      LanthornTrace::SamBackup,
    LanthornTrace::SamTexBackup, LanthornTrace::HudBackup,     LanthornTrace::MapsBackup,
    LanthornTrace::LoadingsBackup, LanthornTrace::PatchRecord, LanthornTrace::SilencerRecord,
    LanthornTrace::HiddenEntry, LanthornTrace::Marker,         LanthornTrace::LooseFile,
    LanthornTrace::LooseFileOverEarlier, LanthornTrace::StaleRewrite};

struct LanthornGame {
  std::filesystem::path root;
  Bytes original_container;      // System\dynamic-pc.umd before the older tool
  Bytes changed_container;       // as the older tool left it
  std::vector<GameFile> files;   // every file the game holds with the traces
  TreeSnapshot restored;         // the game's whole tree once they are undone
};

// The entries of the game's container before the older tool: those of the synthetic game plus a
// mission and a loading picture.
std::vector<GameFile> lanthorn_container_entries();

// Writes the game under `root` (created when missing). ObjBackup together with HiddenEntry is a
// mistake of the caller and aborts. The marker names the game folder as `marker_root` (the way
// the program will see it, say "Z:\demo\game" under Wine), or as `root`'s own text.
LanthornGame make_lanthorn_game(const std::filesystem::path& root, std::span<const LanthornTrace> traces,
                                std::string_view marker_root = {});
// The same over a container of other entries: they must hold Ingredients_Obj.usx first (last in
// the data) and the other three packages, and one DDS picture in each of the folders
// Textures\HUD, Textures\Maps and Textures\GenLoadings for the traces that change those.
LanthornGame make_lanthorn_game(const std::filesystem::path& root, std::span<const LanthornTrace> traces,
                                std::string_view marker_root, const std::vector<GameFile>& entries);
LanthornGame make_lanthorn_game(const std::filesystem::path& root, std::initializer_list<LanthornTrace> traces);

}  // namespace bs::testkit
