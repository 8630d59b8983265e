#pragma once
// Leftovers of the older tool SCCT Lanthorn (and of the content build's own container route) in
// the game's System folder: backups of container entries, patch records, a marker and a
// rewritten container that was never swapped in; and in Data\StaticMeshes beside it the file the
// older tool moved aside, when nothing stands at its place any more.

#include <filesystem>
#include <string>
#include <vector>

namespace bs {

// The names of the leftover files that exist in `system_folder` (as a file or a folder), in a
// fixed order; a name whose existence cannot be established counts as absent. Last comes
// "Data\StaticMeshes\Ingredients_Obj.usx.vorher" (relative to the game folder, the parent of
// `system_folder`) when that file is there and no Ingredients_Obj.usx beside it.
std::vector<std::string> list_container_leftovers(const std::filesystem::path& system_folder);

// Whether a backup of a package or of pictures exists that a container rewrite would restore:
// Ingredients_Obj.usx.original, ESam.ukx.original, HUD.original, Maps.original or
// GenLoadings.original.
bool has_container_backups(const std::filesystem::path& system_folder);

}  // namespace bs
