#pragma once
// One run at a time per game folder. An install (with its content build) and an uninstall each
// hold an exclusive lock on the game folder from start to end, so two runs can never interleave
// their backups, renames and manifest writes. The status and the verification only read and
// take no lock.

#include <expected>
#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace bs {

// The lock file: <root>\System\BriscaSpindle.lock. It lives in System, which every game folder
// has, and not in System\BriscaSpindle, which does not exist before the first install and which
// the uninstall removes while it still holds the lock. The file exists only while it is held.
std::filesystem::path game_lock_path(const std::filesystem::path& root);

// Takes the lock of the game folder `root`, or gives the message for the user: "Another run of
// Brisca Spindle is changing this game folder: {root}. Wait until it has finished, then try
// again." while another run holds it, else why the lock could not be taken.
std::expected<platform::FileLock, std::string> lock_game_folder(const std::filesystem::path& root);

// Why the lock of `root` was refused, as `lock_game_folder` tells it, and whether the refusal
// was for want of access (a game folder that only an administrator may change).
struct GameLockRefusal {
  std::string message;
  bool access_denied = false;
};
std::expected<platform::FileLock, GameLockRefusal> try_lock_game_folder(const std::filesystem::path& root);

}  // namespace bs
