#include "testkit/demo_game_args.h"

namespace bs::testkit {

std::optional<DemoGameArgs> parse_demo_game_args(std::span<const std::string_view> args) {
  DemoGameArgs parsed;
  bool folder = false;
  bool marker_root = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--lanthorn" && !parsed.lanthorn) {
      parsed.lanthorn = true;
    } else if (arg == "--marker-root" && !marker_root && i + 1 < args.size() && !args[i + 1].empty()) {
      parsed.marker_root = std::string(args[++i]);
      marker_root = true;
    } else if (!arg.empty() && !arg.starts_with('-') && !folder) {
      parsed.folder = std::filesystem::path(arg);
      folder = true;
    } else {
      return std::nullopt;
    }
  }
  if (!folder || (marker_root && !parsed.lanthorn)) return std::nullopt;
  return parsed;
}

}  // namespace bs::testkit
