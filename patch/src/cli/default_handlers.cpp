#include <fmt/format.h>

#include "cli/cli.h"
#include "elevation/result_files.h"
#include "game/game_folder.h"
#include "report/info.h"
#include "report/report.h"
#include "platform/platform.h"
#include "text/utf8.h"

namespace bs {

namespace {

// Commands whose machinery is not part of this build answer honestly with a failure.
CommandReply not_available(std::string_view command) {
  return error_reply(kCodeFailure, fmt::format("The command {} is not available in this build.", command));
}

}  // namespace

CommandHandlers default_command_handlers() {
  CommandHandlers h;
  h.info = [] { return cmd_info(); };
  h.find_games = [] { return find_games_json(); };
  h.install = [](const std::string&, const std::optional<std::string>&) { return not_available("--install"); };
  h.uninstall = [](const std::string&, bool) { return not_available("--uninstall"); };
  h.status = [](const std::string&) { return not_available("--status"); };
  h.verify = [](const std::string&) { return not_available("--verify"); };
  h.helper_needed = [](const std::string&, bool) -> std::expected<bool, std::string> { return false; };
  h.game_root = [](const std::string& game) -> std::optional<std::string> {
    const auto folder = locate_game_folder(path_from_utf8(game));
    if (!folder) return std::nullopt;
    return path_to_utf8(folder->root);
  };
  h.is_game_running = [](const std::string& root) { return is_game_running(path_from_utf8(root)); };
  h.run_elevated_helper = [](const std::vector<std::string>&) {
    return error_reply(kCodeFailure, "The elevated helper run is not available in this build. Nothing was changed.");
  };
  h.write_setup_result = [](CommandReply reply) { return write_setup_result(std::move(reply)); };
  h.write_result_file = [](const std::string& path, const CommandReply& reply) {
    (void)write_result_file(path_from_utf8(path), reply);
  };
  h.set_env = [](const std::string& name, const std::string& value) { platform::set_env(name, value); };
  return h;
}

}  // namespace bs
