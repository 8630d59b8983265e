#pragma once
// The reply of one command: one JSON text and the process exit code.

#include <optional>
#include <string>
#include <string_view>

#include "einbau/game_running.h"

namespace bs {

// Exit codes of the command line.
inline constexpr int kCodeSuccess = 0;
inline constexpr int kCodeFailure = 1;
inline constexpr int kCodeGameRunning = 3;

// kGameRunningMessage, the refusal while the game runs, is the content build's own text.

// The failure of a command that ended by an exception instead of a reply. It cannot tell how
// far the command got, so it claims nothing about the game folder beyond what --verify shows.
inline constexpr std::string_view kOutOfMemoryMessage =
    "There was not enough memory to finish the command. Check the game folder with --verify.";
inline constexpr std::string_view kUnexpectedErrorMessage =
    "The command stopped on an unexpected error ({}). Check the game folder with --verify.";

// Appended after one blank to every usage error.
inline constexpr std::string_view kUsageText =
    "Commands: --info | --find-games | --install --game <path> [--take-settings <folder>] | --uninstall --game <path> "
    "[--keep-settings] [--keep-saves] | --status --game <path> | --verify --game <path>";

struct CommandReply {
  std::string json;  // one JSON value, UTF-8, no line end
  int code = kCodeSuccess;

  friend bool operator==(const CommandReply&, const CommandReply&) = default;
};

// {"ok":false,"code":<code>,"error":"<text>"}
CommandReply error_reply(int code, std::string_view text);

// A code-1 error whose text is the message, one blank and the usage text.
CommandReply usage_error_reply(std::string_view message);

// With a message: a code-1 error with it. Without: the code-3 "game is running" reply.
// Operations that meet a running game give no message, and the reply is worded here.
CommandReply game_running_reply(const std::optional<std::string>& message);

}  // namespace bs
