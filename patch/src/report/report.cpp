/*
 * Turns a list of game candidates into a JSON array in list order, reading each folder's installed
 * version and running state while its entry is written.
 */
#include "report/report.h"

#include <fmt/format.h>

#include "game/game_folder.h"
#include "json/json.h"
#include "text/utf8.h"

namespace bs {

std::string installed_version_json(const std::filesystem::path& root, const StatusServices& services) {
  const auto status = gather_install_status(root, services);
  // The error is dropped, so a folder whose status cannot be gathered costs its entry only the
  // version and the rest of the list still comes out.
  if (!status) return "null";
  // The manifest's version, whatever the spindle's verdict: `--status` gives that apart.
  return status->installed_version ? json_escape(*status->installed_version) : std::string("null");
}

std::string game_candidates_json(const std::vector<GameCandidate>& candidates, const StatusServices& services) {
  std::string out = "[";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const GameCandidate& c = candidates[i];
    if (i != 0) out.push_back(',');
    // fmt reads doubled braces as literal ones, so the five single pairs take the values in order.
    out += fmt::format("{{\"pfad\":{},\"quelle\":{},\"installiert\":{},\"spiel_laeuft\":{},\"start\":{}}}",
                       json_escape(path_to_utf8(c.folder)), json_escape(c.store),
                       installed_version_json(c.folder, services), is_game_running(c.folder) ? "true" : "false",
                       json_escape(c.start));
  }
  out.push_back(']');
  return out;
}

// Finding no game is a success too and gives [].
CommandReply find_games_json(const StatusServices& services) {
  return {game_candidates_json(find_games(), services), kCodeSuccess};
}

}  // namespace bs
