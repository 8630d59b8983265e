#pragma once
// The file operations through the platform layer, so that their errors carry the operating
// system's own codes (Windows error numbers on Windows) and messages can name the reason
// (access denied, file in use, disk full), and so that a rename replaces its target in one
// step (MoveFileExW with MOVEFILE_REPLACE_EXISTING). The installer and the uninstall use these;
// tests hand in a failing `FileOps` instead.

#include <expected>
#include <filesystem>
#include <system_error>

#include "loose/file_ops.h"

namespace bs {

FileOps& platform_file_ops();

// Removes the program's temporary files beside `target` that a run cut short left there (the
// names of `platform::create_temp_file`; a file of any other name is never touched), a link
// among them as a link. Errors are ignored.
void remove_leftover_temps(const std::filesystem::path& target, FileOps& ops = platform_file_ops());

// Something that could not be removed, and why.
struct RemovalFailure {
  std::filesystem::path path;
  std::error_code error;
};

// The one remover of the tool's own folders (the staging folder, the window's temporary folders):
// deletes a folder with everything in it, or a single file, through `ops`. A reparse point of any
// kind at the path or inside it (a link, a junction, a mount point, whatever its tag) is removed
// as itself and never entered, so the removal never reaches anything outside the folder; where the
// system cannot remove one without acting on its target (Wine with a Unix link), it stays and is
// the failure. Goes on past a failure and gives the first; nothing at the path is no failure.
std::expected<void, RemovalFailure> remove_tree(const std::filesystem::path& path,
                                                FileOps& ops = platform_file_ops());

// Whether two files hold the same bytes; false when either cannot be read.
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b, FileOps& ops);

}  // namespace bs
