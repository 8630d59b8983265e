#include <exception>

#include "cli/cli.h"
#include "platform/platform.h"
#include "ui/snapshot.h"
#include "ui/window_controller.h"

namespace bs {

namespace {

CommandReply stopped_reply() {
  return error_reply(kCodeFailure, "The program stopped on an unexpected error. Check the game folder with --verify.");
}

// The last resort for what no reply caught (an exception escaping a worker thread, one thrown
// while another unwinds): still one JSON failure and code 1, never the runtime's abort, whose
// exit code 3 would read as "the game is running".
[[noreturn]] void fail_without_abort() {
  const CommandReply reply = stopped_reply();
  (void)platform::write_console_output(reply.json);
  platform::exit_process(reply.code);
}

}  // namespace

int program_main() {
  std::set_terminate(fail_without_abort);
  const std::vector<std::string> args = platform::command_line_arguments();
  if (!args.empty() && args.front() == "--snapshot") {
    // The snapshot mode renders the window off-screen and answers with its exit code alone.
    platform::exit_process(ui::snapshot_main(std::span(args).subspan(1)));
  }
  // A command answers even when the process crashes on the way (the window and the snapshot
  // mode have no reply to give).
  if (!args.empty()) {
    const CommandReply crashed = stopped_reply();
    platform::reply_on_crash(crashed.json, crashed.code);
  }
  const auto reply = run_command_line(args, default_command_handlers());
  if (!reply) {
    // Ended at once like every other run: a plan or a files check that the closed window no
    // longer waits for may still be reading on its thread, and must not meet the static objects
    // that a normal exit takes down.
    ui::run_gui();
    platform::exit_process(0);
  }
  // A reply that did not reach its reader whole is no answer: the run fails, and says why where
  // it still can.
  if (!platform::write_console_output(reply->json)) {
    platform::write_diagnostic_line("The reply could not be written whole to standard output (is the disk full?).");
    platform::exit_process(kCodeFailure);
  }
  platform::exit_process(reply->code);
}

}  // namespace bs
