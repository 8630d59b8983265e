#pragma once
// What a run of this tool writes into its own folders, by name and kind: the backups of the files
// the spindle replaced (by their file names), the content a build puts into the content folder
// (packages, DDS pictures, layouts, and the temporary names of all of them), and the build's
// staging folder with everything in it. Anything else found in the backup or content folder
// (Explorer's "d3d9 - Copy.dll", Thumbs.db, a readme, a copy of Double Agent kept there) is the
// user's: it is never taken for an original, never taken in as content, never deleted, and the
// removal and the views name it with what to do.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spindel/file_ops.h"

namespace bs {

// Whether a file of this name in the backup folder can be an original the install kept: the
// file name of a place where an install of either way writes one of the spindle's files.
bool is_backup_name(std::string_view name);

// Whether a file at `relative` (below the content folder, either separator) is of a kind a build
// writes there: an Unreal package, a DDS picture, a Magma layout, or a temporary file of the tool.
bool is_built_content(std::string_view relative);

// The user's files in the tool's backup and content folders (what `is_backup_name` and
// `is_built_content` do not cover), and a file that stands in the place of either folder, as
// paths below the game folder, sorted. Links are not among them: the removal names those its own
// way. Folders are walked through the checked operations; what cannot be read is not reported.
std::vector<std::string> users_files_in_tool_folders(const std::filesystem::path& root);

// The note that names the user's files found in the tool's folders and the step for them; nothing
// where there are none.
std::optional<std::string> users_files_note(const std::vector<std::string>& files);

// The refusal of an install where a folder stands at `target`, the place of the spindle's file
// `name` in System: no file there to back up, and none of the tool's; nothing is changed.
std::string folder_at_target_refusal(const std::filesystem::path& target, std::string_view name);

// What the sweep of the content folder did: how many of the tool's files it removed, and the first
// thing of the tool's it could not remove.
struct ContentSweep {
  std::size_t removed = 0;
  std::optional<RemovalFailure> failure;
};

// Removes from the content folder every file of a kind a build writes there, every link (as a link,
// through `remove_tree`) and every folder left empty, the content folder itself included; the
// user's files stay, with the folders that hold them. A file in the content folder's place is the
// user's and stays. Goes on past a failure.
ContentSweep sweep_built_content(const std::filesystem::path& root, FileOps& ops);

}  // namespace bs
