#include "cli/cli.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>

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

// The command's reply, or a code-1 failure when it ends by an exception (out of memory, or
// anything else unforeseen). An install has rolled itself back by then; a removal stopped where
// it was, with its manifest kept for the next run. Never the code of a running game, and never
// no reply at all.
template <typename Command>
CommandReply guarded(Command command) {
  try {
    return command();
  } catch (const std::bad_alloc&) {
    return error_reply(kCodeFailure, kOutOfMemoryMessage);
  } catch (const std::exception& e) {
    return error_reply(kCodeFailure, fmt::format(kUnexpectedErrorMessage, e.what()));
  } catch (...) {
    return error_reply(kCodeFailure, fmt::format(kUnexpectedErrorMessage, "unknown"));
  }
}

// Steps 2 to 8: everything up to the reply, before the result file is written.
CommandReply dispatch(const std::vector<std::string>& args, const CommandHandlers& h) {
  for (const std::string& arg : args) {
    if (is_option(arg) && !is_known_option(arg)) return usage_error_reply(fmt::format("Unknown command {}.", arg));
  }

  // The options between the program and its own elevated run name a file to overwrite and a
  // folder whose settings are deleted: nobody else may hand them in.
  if (!has_argument(args, "--elevated")) {
    for (const std::string_view internal : {"--result-file", "--data-dir"}) {
      if (has_argument(args, internal)) {
        return usage_error_reply(fmt::format("{} is only for the program's own elevated run.", internal));
      }
    }
  }

  // --data-dir acts on the whole process before anything else runs.
  if (const auto data_dir = option_value(args, "--data-dir")) h.set_env("BRISCA_SPINDLE_DATA", *data_dir);

  const auto command_count =
      std::ranges::count_if(kCommands, [&](std::string_view command) { return has_argument(args, command); });
  if (command_count != 1) return usage_error_reply("Exactly one command is needed.");

  if (has_argument(args, "--info")) return guarded(h.info);
  if (has_argument(args, "--find-games")) return guarded(h.find_games);

  const auto game = option_value(args, "--game");
  if (!game) return usage_error_reply("--game <path> is missing.");

  const bool install = has_argument(args, "--install");
  const bool uninstall = has_argument(args, "--uninstall");
  if (!install && !uninstall) {
    return guarded([&] { return has_argument(args, "--status") ? h.status(*game) : h.verify(*game); });
  }

  // An install or removal leaves its setup result whatever way it ends.
  return h.write_setup_result(guarded([&] {
    if (!has_argument(args, "--elevated")) {
      const auto needed = h.helper_needed(*game, uninstall);
      if (!needed) return game_running_reply(needed.error());
      if (*needed) {
        const std::string root = h.game_root(*game).value_or(*game);
        if (h.is_game_running(root)) return game_running_reply(std::nullopt);
        return h.run_elevated_helper(args);
      }
    }
    return install ? h.install(*game, option_value(args, "--take-settings"))
                   : h.uninstall(*game, has_argument(args, "--keep-settings"));
  }));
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

  // The result file takes the argument after the first --result-file exactly as it stands; only
  // the elevated run writes one.
  const auto it = std::ranges::find(args, "--result-file");
  if (has_argument(args, "--elevated") && it != args.end() && std::next(it) != args.end()) {
    handlers.write_result_file(*std::next(it), reply);
  }
  return reply;
}

}  // namespace bs
