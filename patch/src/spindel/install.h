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
// created level in manifest form to `created` unless it is there already.
std::expected<void, std::string> create_dir_chain(const std::filesystem::path& root, const std::filesystem::path& folder,
                                                  std::vector<std::string>& created, FileOps& ops = platform_file_ops());

// Removes those of the folders (manifest form, relative to `root`) that are empty, deepest
// first; never fails, and never follows a link or leaves the game folder.
void remove_empty_dirs(const std::filesystem::path& root, const std::vector<std::string>& dirs);

// Removes `path` when it is a folder (not a link) with nothing in it; errors are ignored.
void remove_if_empty_folder(const std::filesystem::path& path);

// The failure of an install: a message, or nothing when the game is running.
using InstallFailure = std::optional<std::string>;

// Installs the spindle's files into the game that `game_path` names and gives the new manifest.
// `game_path` is the path as the user gave it (UTF-8).
std::expected<InstallManifest, InstallFailure> install_spindle_files(const std::string& game_path,
                                                                     std::span<const SpindleFile> files,
                                                                     FileOps& ops = platform_file_ops());

}  // namespace bs
