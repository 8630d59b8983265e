#pragma once
// The commands --install and --uninstall: one install or removal of the spindle for one game
// folder in this process, answered with one JSON reply. This is also what the elevated helper
// run executes.

#include <optional>
#include <string>

#include "cli/reply.h"

namespace bs {

// Installs the spindle's files: {"ok":true,"installiert":"2.01","notes":[...]}, or an error
// reply (code 1, or 3 when the game is running). The settings folder of --take-settings is
// accepted; this build does not yet copy settings, apply the selection or build content.
CommandReply cmd_install(const std::string& game_path, const std::optional<std::string>& settings_folder);

// Removes everything the manifest lists: {"ok":true,"notes":[...]}, or an error reply.
CommandReply cmd_uninstall(const std::string& game_path, bool keep_settings);

}  // namespace bs
