#pragma once
// The report commands --find-games, --status and --verify. Their member names, order and value
// forms are read by other programs and stay fixed.

#include <filesystem>
#include <string>
#include <vector>

#include "cli/reply.h"
#include "search/game_search.h"

namespace bs {

// The installed version as a JSON string, or null without a manifest or with an empty version.
std::string manifest_version_json(const std::filesystem::path& root);

// The --find-games array for a list of candidates (find_games_json searches this computer).
std::string game_candidates_json(const std::vector<GameCandidate>& candidates);
CommandReply find_games_json();

}  // namespace bs
