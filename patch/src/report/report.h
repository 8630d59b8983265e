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

// The installed version as a JSON string, or null: the spindle's verdict on the game (the one
// --status and the window give), so that a manifest alone (a tool folder copied from another
// game, a spindle that is not whole) installs nothing. Null too for a folder that is no game.
std::string installed_version_json(const std::filesystem::path& root, const StatusServices& services);

// The --find-games array for a list of candidates (find_games_json searches this computer).
std::string game_candidates_json(const std::vector<GameCandidate>& candidates, const StatusServices& services);
CommandReply find_games_json(const StatusServices& services);

}  // namespace bs
