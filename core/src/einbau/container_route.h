#pragma once
// The container route of the content build, taken by a game without a staging folder: before the
// build it undoes earlier changes of the container; at the end, instead of writing loose files,
// it saves a backup of every package and picture set it changes (System\<entry>.original,
// HUD.original, Maps.original, GenLoadings.original; an existing backup is kept, so it holds the
// state before the first change), rewrites the container through the verified rewrite, checks
// the result by reading it back from the container and writes the marker. Every file it leaves
// is one the undo of earlier container changes removes.

#include <expected>
#include <string>
#include <vector>

#include "bausatz/build_context.h"
#include "einbau/build_state.h"
#include "einbau/einbau.h"

namespace bs {

// Nothing while the game's probe says it is not running; else (also without a probe) the
// installer's text that the game is still running.
std::expected<void, std::string> refuse_while_game_runs(const BuildGame& game);

// Restores the backed-up entries of an earlier rewrite ("Frueheren Containerneubau
// zuruecknehmen…" and the undo's lines) when there are backups, then writes patch records back
// and unhides the hidden entry, appending the lines to `report`.
std::expected<void, std::string> undo_earlier_container_changes(const BuildGame& game,
                                                                std::vector<std::string>& report);

// The end of a container-route build: the backups, the verified rewrite with every changed entry
// of the state, the check from the container and the marker. `original_obj` is
// Ingredients_Obj.usx as the build read it at its start. The build's changes to other packages
// than the four it keeps apart have no backup the undo could restore them from: such a build is
// refused before anything is written.
ContentBuildResult finish_in_container(BuildState& state, const BuildContext& base, const PackageBytes& original_obj);

}  // namespace bs
