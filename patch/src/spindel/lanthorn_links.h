#pragma once
// The older tool's traces behind a link. The undo of SCCT Lanthorn reads its backups, writes the
// container and deletes and renames its files only through the checked operations anchored at
// the game folder, which refuse a link at any level below it; so before the undo changes
// anything, every path it would act on is looked at, and a link found there is named with where
// it leads and the one step that keeps every file: a copy of what it leads to in its place where
// that holds an original (or a backup of one), the link alone deleted where nothing of the game's
// is behind it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_folder.h"

namespace bs {

// For each link that stands at, or above, one of the paths the undo acts on: one sentence naming
// it, where it leads and the step that keeps every file. Empty when no link stands there.
std::vector<std::string> lanthorn_link_steps(const GameFolder& game);

// The refusal of the undo when a link stands at, or above, one of the paths it acts on (the
// container, the older tool's files in System, its loose Data\StaticMeshes\Ingredients_Obj.usx
// while its marker is there, and Ingredients_Obj.usx.vorher): "The older install could not be
// restored: ..." naming each link, where it leads ("nowhere" for a dangling one) and what to do.
// Nothing when no link stands there. `run_again` names what the user runs again once the links
// are gone ("install again").
std::optional<std::string> lanthorn_link_refusal(const GameFolder& game, std::string_view run_again);

}  // namespace bs
