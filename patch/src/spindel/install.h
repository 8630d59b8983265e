#pragma once
// Putting the spindle's DLLs into a game folder: where they must go beside Enhanced SCCT, a
// verified backup of every original replaced, new bytes through a temporary file and a rename,
// a roll-back of everything written when a step fails, and the manifest of the result. Also the
// free-space check, the folder creation with bookkeeping and the removal of empty folders that
// the uninstall and the content build use.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "auswahl/catalogue.h"
#include "spindel/file_ops.h"
#include "spindel/manifest.h"
#include "spindel/spindle_files.h"

namespace bs {

// How the spindle stands beside Enhanced SCCT.
enum class LoaderMode : std::uint8_t { none = 0, beside = 1, displaced = 2, overwritten = 3, removed = 4 };

// "none", "beside", "displaced", "overwritten" or "removed".
std::string_view loader_mode_text(LoaderMode mode);

// Whether the install goes the ASI way (the plugin beside the ASI loader, no sound DLLs).
bool is_asi_way(LoaderMode mode);

LoaderMode detect_loader_mode(const std::filesystem::path& root, const std::optional<InstallManifest>& manifest);

// The bytes the spindle's install asks for on the drive of the System folder.
inline constexpr std::uint64_t kSpindleSpaceNeeded = 20'144'128;

// Succeeds when the volume of `folder` has `needed` bytes available, or when that cannot be
// asked; else "Not enough free disk space {purpose}: {} MB are needed, {} MB are free on that drive."
std::expected<void, std::string> check_free_space(const std::filesystem::path& folder, std::uint64_t needed,
                                                  std::string_view purpose, FileOps& ops = platform_file_ops());

// Creates every missing level of `folder` (under `root`), outermost first, and appends each
// created level in manifest form to `created` unless it is there already. A path longer than
// Windows allows, or a file standing at one of the levels, fails before anything is created;
// when a creation fails, the levels made before it are removed again and `created` is left as
// it was, so no empty folder stays behind.
std::expected<void, std::string> create_dir_chain(const std::filesystem::path& root, const std::filesystem::path& folder,
                                                  std::vector<std::string>& created, FileOps& ops = platform_file_ops());

// The two halves of `create_dir_chain`, for a caller that records the folders before it makes
// them: the levels of `folder` that do not exist yet, outermost first (or its error), and their
// creation.
std::expected<std::vector<std::filesystem::path>, std::string> missing_folder_levels(const std::filesystem::path& folder);
std::expected<void, std::string> create_folder_levels(const std::filesystem::path& root,
                                                      const std::vector<std::filesystem::path>& levels,
                                                      std::vector<std::string>& created, FileOps& ops);

// Removes those of the folders (manifest form, relative to `root`) that are empty, deepest
// first; never fails, and never follows a link or leaves the game folder.
void remove_empty_dirs(const std::filesystem::path& root, const std::vector<std::string>& dirs,
                       FileOps& ops = platform_file_ops());

// Removes `path` when it is a folder (not a link) with nothing in it; errors are ignored.
void remove_if_empty_folder(const std::filesystem::path& path, FileOps& ops = platform_file_ops());

// The refusal of a game folder whose path is too long for the install: when one of
// `install_paths` is longer than Windows allows (`exceeds_path_limit`, the limit the verification
// and the removal hold the manifest's entries to), the message names the longest and says how
// short the game folder's path must be; nothing when every path fits. It is a property of the
// folder's path alone, so it is asked before anything in the game is changed.
std::optional<std::string> install_path_refusal(const std::filesystem::path& root, std::span<const SpindleFile> files);

// The refusal of a game folder whose path is too long for the content the selection asks for:
// each chosen row's content is written as container entries under the staging folder (under
// their temporary names there) and then under System\BriscaSpindle\content, and when the
// longest of these paths is longer than Windows allows, the message names the choices that do
// not fit, the longest path and how short the game folder's path must be. Nothing when the
// selection asks for nothing or all of it fits. Counted are the packages of the weapons and of
// Sam's gear; the HUD and picture choices are not part of this version.
std::optional<std::string> content_path_refusal(const std::filesystem::path& root, const Selection& selection);

// The refusal of an install whose chosen content would be built where a file of the tool's stands
// in the content folder that the user changed since the build (its path recorded with other bytes,
// in any letter case): the install never overwrites such a file, so it stops before anything is
// changed and names the files with the step. A file no record names is not refused here: the
// build compares it with what it writes at its place. Counted are the packages of the weapons and
// of Sam's gear, as in `content_path_refusal`.
std::optional<std::string> content_users_refusal(const std::filesystem::path& root, const Selection& selection);

// The note of an install that leaves files in the content folder that are not the tool's (changed
// since the build, or named by no record and not what the build wrote at their paths): kept as
// they are, named with the step. Nothing where there are none.
std::optional<std::string> users_content_note(const std::filesystem::path& root);

// The failure of an install: a message, or nothing when the game is running.
// The note of an install that took `links` links of the content folder into a new manifest.
std::string adopted_content_note(std::size_t links);

using InstallFailure = std::optional<std::string>;

// The checks of `install_spindle_files` that can refuse it, made without changing anything, so
// that a caller can ask them before its own first change (the older tool's undo): the game
// located and not running, the path's length, the free space, the manifest, and what stands at
// the tool and backup folders and at each target (a link, a file at a folder's place, a file
// that cannot be read, a backup the manifest does not account for).
std::expected<void, InstallFailure> check_spindle_install(const std::string& game_path,
                                                          std::span<const SpindleFile> files,
                                                          FileOps& ops = platform_file_ops());

// Installs the spindle's files into the game that `game_path` names and gives the new manifest.
// `game_path` is the path as the user gave it (UTF-8). A game folder whose path is too long
// (`install_path_refusal`) is refused before anything is written. The manifest is written before
// each file is touched, so a run cut short (killed, or the machine off) is finished or undone by
// the next install or the uninstall; a failure, or an exception on the way, rolls back what the
// run did.
std::expected<InstallManifest, InstallFailure> install_spindle_files(const std::string& game_path,
                                                                     std::span<const SpindleFile> files,
                                                                     FileOps& ops = platform_file_ops());

}  // namespace bs
