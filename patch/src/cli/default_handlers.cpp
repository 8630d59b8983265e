/*
 * Binds the command line to the real operations by filling one table of lambdas, which forward to
 * the commands, the helper run, the result files and the platform layer. Text crosses this
 * boundary as UTF-8: where an operation takes a path the lambda converts it, and game_root
 * converts its answer back. program_main builds the table and hands it to run_command_line.
 */
#include <fmt/format.h>

#include "cli/cli.h"
#include "elevation/helper_run.h"
#include "elevation/result_files.h"
#include "elevation/write_probe.h"
#include "game/game_folder.h"
#include "report/info.h"
#include "report/report.h"
#include "report/status_reply.h"
#include "platform/platform.h"
#include "spindel/commands.h"
#include "spindel/default_services.h"
#include "text/utf8.h"

namespace bs {

CommandHandlers default_command_handlers() {
  CommandHandlers h;
  h.info = [] { return cmd_info(); };
  // The default services are fetched when the handler runs, not when the table is built.
  h.find_games = [] { return find_games_json(default_status_services()); };
  h.install = [](const std::string& game, const std::optional<std::string>& settings) {
    return cmd_install(game, settings);
  };
  h.uninstall = [](const std::string& game, bool keep_settings) { return cmd_uninstall(game, keep_settings); };
  h.status = [](const std::string& game) { return cmd_status(game, default_status_services()); };
  h.verify = [](const std::string& game) { return cmd_verify(game, default_status_services()); };
  h.helper_needed = [](const std::string& game, bool for_removal) { return helper_needed(game, for_removal); };
  h.game_root = [](const std::string& game) -> std::optional<std::string> {
    const auto folder = locate_game_folder(path_from_utf8(game));
    if (!folder) return std::nullopt;
    return path_to_utf8(folder->root);
  };
  h.is_game_running = [](const std::string& root) { return is_game_running(path_from_utf8(root)); };
  h.run_elevated_helper = [](const std::vector<std::string>& args) { return run_elevated_helper(args); };
  h.write_setup_result = [](CommandReply reply) { return write_setup_result(std::move(reply)); };
  // A failed write is dropped here. The run waiting for the file then finds no valid reply and
  // reports that the helper ended without a result.
  h.write_result_file = [](const std::string& path, const CommandReply& reply) {
    (void)write_result_file(path_from_utf8(path), reply);
  };
  h.set_env = [](const std::string& name, const std::string& value) { platform::set_env(name, value); };
  return h;
}

}  // namespace bs
