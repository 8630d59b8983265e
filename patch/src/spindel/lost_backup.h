#pragma once
// The words for an original that its backup no longer holds while the spindle's file stands in
// its place: the backup is gone (a virus scanner took it, or the player cleaned the backup folder),
// holds the spindle's own file, or holds another file than the one the install kept (a newer
// version the player put there). The removal ends either way: the spindle's file goes, a backup
// the player changed goes to its place in the game as the player's, and an original that was lost
// before the removal is named with what brings it back (the program it came from, or the store's
// repair where it was the game's own). The status, START and the UNINSTALL overlay say the same
// before the removal runs.

#include <filesystem>
#include <string>

#include "spindel/manifest.h"

namespace bs {

// What brings back the original of the entry at `rel`, lost before this run: the program it came
// from where the install recorded one, else that program or the store's repair of the game files.
std::string lost_original_remedy(const std::string& rel, const InstallManifest* manifest);

// The removal's notes, once the spindle's file at `rel` is out: its backup was gone before the
// run; its backup held the spindle's own file; its backup, changed by the player, is at its place.
std::string backup_gone_note(const std::string& rel, const std::filesystem::path& backup,
                             const InstallManifest* manifest);
std::string backup_spindles_note(const std::string& rel, const std::filesystem::path& backup,
                                 const InstallManifest* manifest);
std::string backup_changed_note(const std::string& rel, const std::filesystem::path& backup);

// What the status says of the same, before a removal: what the game runs with and what the
// removal will do.
std::string backup_gone_status(const std::string& rel, const std::filesystem::path& backup,
                               const InstallManifest* manifest);
std::string backup_spindles_status(const std::string& rel, const std::filesystem::path& backup,
                                   const InstallManifest* manifest);
std::string backup_changed_status(const std::string& rel, const std::filesystem::path& backup);

}  // namespace bs
