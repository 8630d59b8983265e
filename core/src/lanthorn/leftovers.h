#pragma once
// Leftovers of the older tool SCCT Lanthorn (and of the content build's own container route) in
// the game's System folder: backups of container entries, patch records, a marker and a
// rewritten container that was never swapped in; and in Data\StaticMeshes beside it the file the
// older tool moved aside, when nothing stands at its place any more.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bs {

// What stands of the older tool's loose file in Data\StaticMeshes. The leftover list and the undo
// of the older tool tell it by this one rule.
enum class LooseFileTrace : std::uint8_t {
  none,           // no trace: a loose file there is not known to be the older tool's
  marked,         // a loose file with the older tool's marker: the undo deletes it, then puts a
                  // .vorher file back in its place
  earlier_alone,  // a .vorher file with nothing at the loose file's place: the undo renames it back
  undecided,      // a loose file and a .vorher file without a marker: which of them is the game's
                  // own cannot be told, so both stay and are named
};

// The trace in `static_meshes` (the game's Data\StaticMeshes), where `marker_ours` says whether
// the older tool's marker lies in System.
LooseFileTrace loose_file_trace(const std::filesystem::path& static_meshes, bool marker_ours);

// The names of the leftover files that exist in `system_folder` (as a file or a folder), in a
// fixed order; a name whose existence cannot be established counts as absent. Last comes
// "Data\StaticMeshes\Ingredients_Obj.usx.vorher" (relative to the game folder, the parent of
// `system_folder`) when `loose_file_trace` finds it alone or undecided (the marker counted as the
// older tool's when System\scct-torvel.txt is there).
std::vector<std::string> list_container_leftovers(const std::filesystem::path& system_folder);

// The names `list_container_leftovers` looks for in the System folder, in its fixed order.
std::span<const std::string_view> container_leftover_names();

// Whether a backup of a package or of pictures exists that a container rewrite would restore:
// Ingredients_Obj.usx.original, ESam.ukx.original, HUD.original, Maps.original or
// GenLoadings.original.
bool has_container_backups(const std::filesystem::path& system_folder);

}  // namespace bs
