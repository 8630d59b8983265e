#include "spindel/commands.h"

#include <fmt/format.h>

#include "elevation/result_files.h"
#include "game/game_folder.h"
#include "json/json.h"
#include "search/game_search.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindle_files.h"
#include "spindel/uninstall.h"
#include "text/utf8.h"

namespace bs {

CommandReply cmd_install(const std::string& game_path, const std::optional<std::string>& /*settings_folder*/) {
  const auto game = locate_game_folder(path_from_utf8(game_path));
  if (!game) return game_running_reply(not_a_game_folder_message(game_path));
  if (is_game_running(game->root)) return game_running_reply(std::nullopt);

  const auto manifest = install_spindle_files(game_path, spindle_files());
  if (!manifest) return game_running_reply(manifest.error());
  const std::vector<std::string> notes;
  return {fmt::format("{{\"ok\":true,\"installiert\":{},\"notes\":{}}}", json_escape(kToolVersion), json_string_list(notes)),
          kCodeSuccess};
}

CommandReply cmd_uninstall(const std::string& game_path, bool keep_settings) {
  UninstallOptions options;
  options.keep_settings = keep_settings;
  // The per-user launcher settings are shared by every copy of the game, so they stay while
  // another copy found on this machine still has the spindle.
  options.other_copy_installed = [](const std::filesystem::path& root) { return other_copy_installed(find_games(), root); };
  options.user_data_dir = user_data_dir();
  options.setup_result = setup_result_path();
  const auto notes = uninstall_from_game(game_path, options);
  if (!notes) return game_running_reply(notes.error());
  return {fmt::format("{{\"ok\":true,\"notes\":{}}}", json_string_list(*notes)), kCodeSuccess};
}

}  // namespace bs
