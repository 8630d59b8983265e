#pragma once
// Taking out of a game folder everything the manifest lists: spindle files removed or their
// originals put back, content files removed, the spindle's logs and (unless kept) its settings
// deleted. The result is a list of notes for the user.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "spindel/file_ops.h"
#include "spindel/install.h"
#include "spindel/manifest.h"

namespace bs {

// Undoes one manifest entry (a spindle file) and appends what it did to `notes`: a file that
// another program changed since the install stays; an original comes back from the backup
// folder; a file the install created is removed.
std::expected<void, std::string> restore_originals(const std::filesystem::path& root, const ManifestFile& entry,
                                                   std::vector<std::string>& notes, FileOps& ops = platform_file_ops());

struct UninstallOptions {
  bool keep_settings = false;
  // Whether another copy of the game on this machine (not `root`) still has the spindle; the
  // per-user launcher settings stay while one does.
  std::function<bool(const std::filesystem::path& root)> other_copy_installed;
  std::optional<std::filesystem::path> user_data_dir;  // the per-user data folder, when known
  std::filesystem::path setup_result;                 // the setup-result file of a failed command
};

// Removes the spindle from the game that `game_path` names and gives the notes; the failure is
// a message, or nothing when the game is running.
// `game_path` is the path as the user gave it (UTF-8).
std::expected<std::vector<std::string>, InstallFailure> uninstall_from_game(const std::string& game_path,
                                                                            const UninstallOptions& options,
                                                                            FileOps& ops = platform_file_ops());

}  // namespace bs
