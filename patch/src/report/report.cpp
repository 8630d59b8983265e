#include "report/report.h"

#include <fmt/format.h>

#include "game/game_folder.h"
#include "json/json.h"
#include "spindel/manifest.h"
#include "text/utf8.h"

namespace bs {

std::string manifest_version_json(const std::filesystem::path& root) {
  const auto manifest = read_install_manifest(root);
  if (!manifest || manifest->version.empty()) return "null";
  return json_escape(manifest->version);
}

std::string game_candidates_json(const std::vector<GameCandidate>& candidates) {
  std::string out = "[";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const GameCandidate& c = candidates[i];
    if (i != 0) out.push_back(',');
    out += fmt::format("{{\"pfad\":{},\"quelle\":{},\"installiert\":{},\"spiel_laeuft\":{},\"start\":{}}}",
                       json_escape(path_to_utf8(c.folder)), json_escape(c.store), manifest_version_json(c.folder),
                       is_game_running(c.folder) ? "true" : "false", json_escape(c.start));
  }
  out.push_back(']');
  return out;
}

CommandReply find_games_json() { return {game_candidates_json(find_games()), kCodeSuccess}; }

}  // namespace bs
