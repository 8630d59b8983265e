#pragma once
// A synthetic game for the content build: its container holds the packages the build changes
// (the Double Agent-ready weapon meshes, a weapon texture package, Sam and Sam's sheets), one HUD
// sheet with the layout that names it, one mission and one loading picture, and a package of
// sounds that prebuilt stages change. Every package reads as a package and every jump mark is
// right, so that loose files made from them pass the read-back.

#include <string>
#include <string_view>
#include <vector>

#include "bausatz/build_context.h"
#include "einbau/einbau.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"

namespace bs::testkit {

inline constexpr std::string_view kContentHudSheet = "Data\\Magma\\DataPC\\Textures\\HUD\\alarm.dds";
inline constexpr std::string_view kContentHudLayout = "Data\\Magma\\DataPC\\hud_PC.mgb";
inline constexpr std::string_view kContentMapPicture = "Data\\Magma\\DataPC\\Textures\\Maps\\map_bank.dds";
inline constexpr std::string_view kContentLoadingPicture =
    "Data\\Magma\\DataPC\\Textures\\GenLoadings\\03_bank_loading_2.dds";
inline constexpr std::string_view kContentSoundPackage = "Data\\Sounds\\Town_Snd.uax";

// ESam.ukx: Sam's models as small objects, with `extra` more exports of class "Sound" after them
// (a later version of the package, for prebuilt stages).
Bytes content_sam_package(int extra = 0);

// The sound package: `extra` more sounds after its two.
Bytes content_sound_package(int extra = 0);

// The container's entries, in its directory order.
std::vector<GameFile> content_game_entries();

// The files of a game folder whose container holds those entries.
std::vector<GameFile> content_game_files();

// The build's paths of the game folder at `root`, without a staging folder, with a probe that
// finds the game not running.
BuildGame content_build_game(const std::filesystem::path& root);

// The pictures that replace the HUD sheet (512 x 512), the mission picture (512 x 256) and the
// loading picture (256 x 1024), as the asset store hands them over.
AssetSet content_hud_pictures();
AssetSet content_map_pictures();

}  // namespace bs::testkit
