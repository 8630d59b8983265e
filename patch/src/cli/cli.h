#pragma once
// The command-line front end: checks the arguments, applies --data-dir, decides between the
// elevated helper run and this process, runs exactly one command and forms its reply.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/reply.h"

namespace bs {

// Everything the command line calls outside itself. `default_command_handlers` wires the real
// operations; tests hand in their own to watch what the grammar passes on.
struct CommandHandlers {
  std::function<CommandReply()> info;
  std::function<CommandReply()> find_games;
  std::function<CommandReply(const std::string& game, const std::optional<std::string>& take_settings)> install;
  std::function<CommandReply(const std::string& game, bool keep_settings)> uninstall;
  std::function<CommandReply(const std::string& game)> status;
  std::function<CommandReply(const std::string& game)> verify;
  // Whether an install or removal needs the elevated helper run; the error is a message.
  std::function<std::expected<bool, std::string>(const std::string& game, bool for_removal)> helper_needed;
  // The root of the game folder a path names, or nothing when the path is not accepted.
  std::function<std::optional<std::string>(const std::string& game)> game_root;
  std::function<bool(const std::string& root)> is_game_running;
  std::function<CommandReply(const std::vector<std::string>& args)> run_elevated_helper;
  std::function<CommandReply(CommandReply reply)> write_setup_result;
  std::function<void(const std::string& path, const CommandReply& reply)> write_result_file;
  std::function<void(const std::string& name, const std::string& value)> set_env;
};

CommandHandlers default_command_handlers();

// The value that follows the first argument equal to `name`; nothing when the option is last
// or is followed by another option.
std::optional<std::string> option_value(const std::vector<std::string>& args, std::string_view name);

// Runs one command; gives nothing when there are no arguments at all (the window opens then).
std::optional<CommandReply> run_command_line(const std::vector<std::string>& args, const CommandHandlers& handlers);

// The process entry after the runtime's start-up. Returns only after the window closed.
int program_main();

}  // namespace bs
