#pragma once
// The replies of --status and --verify: one game folder's install state and the check of its
// installed files against the manifest. Launchers and scripts read the member names and their
// order, so both stay fixed.

#include <filesystem>
#include <string>

#include "auswahl/catalogue.h"
#include "cli/reply.h"
#include "spindel/status.h"

namespace bs {

inline constexpr std::string_view kVerifyFailedMessage = "The installation does not match its manifest.";
// The error of --verify on a game without an install manifest: there is nothing to match.
inline constexpr std::string_view kVerifyNotInstalledMessage =
    "Brisca Spindle is not installed in this game: it has no install manifest to check against.";

// The --status object for a gathered status and the game's selection.
std::string install_status_json(const InstallStatus& status, const Selection& selection);

// --status: code 0 with the status (also while the game runs), or code 1 for a path that is
// not a game folder.
CommandReply cmd_status(const std::string& game_path, const StatusServices& services);

// --verify: code 0 with the report when everything matches the manifest, else code 1 with
// the error text and the report.
CommandReply cmd_verify(const std::string& game_path, const StatusServices& services);

}  // namespace bs
