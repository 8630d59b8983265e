#include "cli/cli.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "platform/platform.h"

namespace bs {

namespace {

constexpr std::array<std::string_view, 13> kKnownOptions = {
    "--info",          "--find-games", "--install",  "--uninstall",     "--status",
    "--verify",        "--game",       "--keep-settings", "--keep-saves", "--take-settings",
    "--elevated",      "--result-file", "--data-dir"};

constexpr std::array<std::string_view, 6> kCommands = {"--info",      "--find-games", "--install",
                                                        "--uninstall", "--status",     "--verify"};

bool is_option(std::string_view arg) { return arg.size() >= 2 && arg.starts_with("--"); }

bool has_argument(const std::vector<std::string>& args, std::string_view name) {
  return std::ranges::find(args, name) != args.end();
}

bool is_known_option(std::string_view arg) { return std::ranges::find(kKnownOptions, arg) != kKnownOptions.end(); }

// Steps 2 to 8: everything up to the reply, before the result file is written.
CommandReply dispatch(const std::vector<std::string>& args, const CommandHandlers& h) {
  for (const std::string& arg : args) {
    if (is_option(arg) && !is_known_option(arg)) return usage_error_reply(fmt::format("Unknown command {}.", arg));
  }

  // --data-dir acts on the whole process before anything else runs.
  if (const auto data_dir = option_value(args, "--data-dir")) h.set_env("BRISCA_SPINDLE_DATA", *data_dir);

  const auto command_count =
      std::ranges::count_if(kCommands, [&](std::string_view command) { return has_argument(args, command); });
  if (command_count != 1) return usage_error_reply("Exactly one command is needed.");

  if (has_argument(args, "--info")) return h.info();
  if (has_argument(args, "--find-games")) return h.find_games();

  const auto game = option_value(args, "--game");
  if (!game) return usage_error_reply("--game <path> is missing.");

  const bool install = has_argument(args, "--install");
  const bool uninstall = has_argument(args, "--uninstall");
  if (!install && !uninstall) {
    return has_argument(args, "--status") ? h.status(*game) : h.verify(*game);
  }

  if (!has_argument(args, "--elevated")) {
    const auto needed = h.helper_needed(*game, uninstall);
    if (!needed) return h.write_setup_result(game_running_reply(needed.error()));
    if (*needed) {
      const std::string root = h.game_root(*game).value_or(*game);
      if (h.is_game_running(root)) return h.write_setup_result(game_running_reply(std::nullopt));
      return h.write_setup_result(h.run_elevated_helper(args));
    }
  }
  CommandReply reply = install ? h.install(*game, option_value(args, "--take-settings"))
                               : h.uninstall(*game, has_argument(args, "--keep-settings"));
  return h.write_setup_result(std::move(reply));
}

}  // namespace

std::optional<std::string> option_value(const std::vector<std::string>& args, std::string_view name) {
  const auto it = std::ranges::find(args, name);
  if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
  const std::string& next = *std::next(it);
  if (next.size() > 1 && next.starts_with("--")) return std::nullopt;
  return next;
}

std::optional<CommandReply> run_command_line(const std::vector<std::string>& args, const CommandHandlers& handlers) {
  if (args.empty()) return std::nullopt;
  CommandReply reply = dispatch(args, handlers);

  // The result file takes the argument after the first --result-file exactly as it stands.
  const auto it = std::ranges::find(args, "--result-file");
  if (it != args.end() && std::next(it) != args.end()) handlers.write_result_file(*std::next(it), reply);
  return reply;
}

}  // namespace bs
