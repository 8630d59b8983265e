#include "cli/cli.h"
#include "platform/platform.h"

namespace bs {

int program_main() {
  const std::vector<std::string> args = platform::command_line_arguments();
  if (!args.empty() && args.front() == "--snapshot") {
    // The snapshot mode renders the window; the window is not part of this build yet.
    const CommandReply reply = error_reply(kCodeFailure, "The snapshot mode is not available in this build.");
    platform::write_console_output(reply.json);
    platform::exit_process(reply.code);
  }
  const auto reply = run_command_line(args, default_command_handlers());
  if (!reply) {
    const CommandReply no_window = error_reply(kCodeFailure, "The window is not available in this build.");
    platform::write_console_output(no_window.json);
    return no_window.code;
  }
  platform::write_console_output(reply->json);
  platform::exit_process(reply->code);
}

}  // namespace bs
