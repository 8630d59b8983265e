#pragma once
// The report command --find-games. Its member names, order and value forms are read by other
// programs and stay fixed.

#include <filesystem>
#include <string>
#include <vector>

#include "cli/reply.h"
#include "search/game_search.h"
#include "spindel/status.h"

namespace bs {

// The installed version as a JSON string, or null: the version the game's install manifest gives,
// whatever stands of the spindle (launchers key on it; --status's `spindle` tells the verdict).
// Null without a manifest, for a manifest without a version, and for a folder that is no game.
std::string installed_version_json(const std::filesystem::path& root, const StatusServices& services);

// The --find-games array for a list of candidates (find_games_json searches this computer).
std::string game_candidates_json(const std::vector<GameCandidate>& candidates, const StatusServices& services);
CommandReply find_games_json(const StatusServices& services);

}  // namespace bs
