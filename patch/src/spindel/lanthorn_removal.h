#pragma once
// Taking out of a game what the older tool SCCT Lanthorn left there (a rebuilt container with
// backups, patched bytes, a hidden entry, marker and loose files) before the spindle is
// installed, so that the container is the game's delivered file again.

#include <expected>
#include <filesystem>
#include <string>

#include "spindel/content_build.h"

namespace bs {

// Undoes the older tool's traces through the undo steps of `services` and gives the message for
// the user; the failure is a message, or nothing when the game is running.
std::expected<std::string, BuildFailure> remove_lanthorn_install(const std::filesystem::path& game_path,
                                                                 const ContentBuildServices& services);

}  // namespace bs
