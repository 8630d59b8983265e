/*
 * Builds the JSON failure replies, all through error_reply, so the code inside the JSON and the
 * process exit code come from one value.
 */
#include "cli/reply.h"

#include <fmt/format.h>

#include "json/json.h"

namespace bs {

CommandReply error_reply(int code, std::string_view text) {
  // json_escape must bring the quotes around the text.
  return {fmt::format("{{\"ok\":false,\"code\":{},\"error\":{}}}", code, json_escape(text)), code};
}

CommandReply usage_error_reply(std::string_view message) {
  return error_reply(kCodeFailure, fmt::format("{} {}", message, kUsageText));
}

CommandReply game_running_reply(const std::optional<std::string>& message) {
  if (message) return error_reply(kCodeFailure, *message);
  return error_reply(kCodeGameRunning, kGameRunningMessage);
}

}  // namespace bs
