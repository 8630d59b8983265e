#pragma once
// A synthetic game whose container builds the Double Agent content, and a synthetic copy of the
// user's Double Agent beside it: a recognised SplinterCell4.exe with its Common.lin and
// CommonTex.lin. From these the content build makes the Double Agent rifle (scope, short
// magazine, suppressor, camo skin), knife and goggles. The tests of that build and the demo
// write the same files.
//
//   const fs::path game = make_game_folder(dir / "SCCT", da_content_game_files());
//   const fs::path exe = write_double_agent(dir / "SCDA");

#include <filesystem>
#include <string_view>
#include <vector>

#include "testkit/da_mesh_kit.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"

namespace bs::testkit {

// A Windows program carrying the traces that only Double Agent's program file carries.
Bytes double_agent_program();

// The weapon parts of Double Agent's Ingredients_obj.usx and the goggles' model.
std::vector<NamedPart> da_common_parts();

// Common.lin holding Ingredients_obj.usx with these parts.
Bytes da_common_lin(const std::vector<NamedPart>& parts);

// The camo rifle frame's and the knife's sheets.
inline const std::vector<std::string_view> kDaWeaponSheets = {"FN2000newCamo_D", "FN2000new_N",    "FN2000new_S",
                                                              "KnifeNew_SC4_D",  "KnifeNew_SC4_N", "KnifeNew_SC4_S"};

// CommonTex.lin with the goggles' sheet packages and Ingredients_Tex.utx holding these textures.
Bytes da_common_tex_lin(const std::vector<std::string_view>& texture_names);

// Writes the user's Double Agent into `folder`: SplinterCell4.exe, Common.lin with the weapon
// parts and the goggles' model in Ingredients_obj.usx, CommonTex.lin with the goggles' sheet
// packages and Ingredients_Tex.utx holding the camo rifle frame's and the knife's sheets.
// Gives the program's path.
std::filesystem::path write_double_agent(const std::filesystem::path& folder);

// The container's entries: those of the content game (content_game.h), with the rifle frame's
// and the knife's sheets in the weapon texture package and Sam's models wearing goggles.
std::vector<GameFile> da_content_game_entries();

// The files of a minimal game folder whose container holds those entries.
std::vector<GameFile> da_content_game_files();

}  // namespace bs::testkit
