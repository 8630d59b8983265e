#pragma once
// Finds installed copies of Splinter Cell Chaos Theory without asking the user: Steam copies
// through Steam's library list and the game's app manifest, other copies (GOG, Ubisoft, boxed)
// by folder names in the usual install folders of every drive from C to Z that answers.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/folder_match.h"
#include "spindel/removal_options.h"

namespace bs {

// The game's Steam app id; it names the app manifest and forms the start link.
inline constexpr unsigned kSteamAppId = 13570;

// The Steam client's link that starts the game: "steam://rungameid/13570".
std::string steam_start_link();

struct GameCandidate {
  std::filesystem::path folder;  // the game folder's root
  std::string start;             // "steam://rungameid/13570" or <folder>\System\splintercell3.exe
  std::string_view store;        // "steam", "gog", "ubisoft" or "retail"
};

// The values of every line that begins with `key` (a quoted word such as "\"path\""): the rest
// of the line trimmed, stripped of quotes at both ends, with doubled backslashes made single.
std::vector<std::string> steam_library_paths(std::string_view text, std::string_view key);

// Validates `path` as a game folder and appends a candidate unless its folder is listed already
// (`same_game_folder`: a library path written in other letter case is the same folder).
void add_game_candidate(std::vector<GameCandidate>& list, const std::filesystem::path& path, bool steam);

// The search over the given drive roots (on Windows the roots C:\ to Z:\ that answer).
std::vector<GameCandidate> find_games_in(const std::vector<std::filesystem::path>& roots);

// The search over this computer's drives; never fails, every unreadable place is skipped.
std::vector<GameCandidate> find_games();

// Whether a candidate other than `folder` has the spindle installed (it has a manifest).
bool other_copy_installed(const std::vector<GameCandidate>& list, const std::filesystem::path& folder);

// What the candidates hold seen from `folder`: whether it is one of them, and the first other one
// with the spindle and the first other one holding only the tool's settings.
OtherCopies other_copies(const std::vector<GameCandidate>& list, const std::filesystem::path& folder);

std::optional<GameCandidate> find_candidate_for_folder(const std::vector<GameCandidate>& list,
                                                       const std::filesystem::path& folder);

}  // namespace bs
