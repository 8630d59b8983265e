/*
 * Reads the argument list once from left to right into a DemoGameArgs, then checks the
 * combinations that only the complete line can show. A failure at any point returns nothing, so
 * the caller gets no half-filled result. The nesting check works on path texts and does not look
 * at the disk.
 */
#include "testkit/demo_game_args.h"

namespace bs::testkit {

namespace {

// A trailing slash survives lexically_normal as an empty last name: "demo/./game/" becomes
// "demo/game/". Taking the parent then gives "demo/game".
std::filesystem::path normal(const std::filesystem::path& path) {
  std::filesystem::path out = path.lexically_normal();
  return out.has_filename() ? out : out.parent_path();
}

// Whether `inner` is `outer` or lies inside it, by their texts.
bool inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  // "demo/game-da" against "demo/game" gives "../game-da", so a shared beginning of the name does
  // not count as inside. Equal paths give ".", which does.
  const std::filesystem::path relative = normal(inner).lexically_relative(normal(outer));
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::optional<DemoGameArgs> parse_demo_game_args(std::span<const std::string_view> args) {
  DemoGameArgs parsed;
  bool folder = false;
  bool marker_root = false;
  auto is_value = [](std::string_view arg) { return !arg.empty() && !arg.starts_with('-'); };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool has_value = i + 1 < args.size() && is_value(args[i + 1]);
    if (arg == "--lanthorn" && !parsed.lanthorn) {
      parsed.lanthorn = true;
    } else if (arg == "--marker-root" && !marker_root && has_value) {
      parsed.marker_root = std::string(args[++i]);
      marker_root = true;
    } else if (arg == "--double-agent" && parsed.double_agent.empty() && has_value) {
      parsed.double_agent = std::filesystem::path(args[++i]);
    } else if (arg == "--restored-list" && parsed.restored_list.empty() && has_value) {
      parsed.restored_list = std::filesystem::path(args[++i]);
    } else if (is_value(arg) && !folder) {
      parsed.folder = std::filesystem::path(arg);
      folder = true;
    } else {
      // Repeated options, options without a value and a second folder fail their guards above and
      // end here, as do unknown options and empty arguments.
      return std::nullopt;
    }
  }
  if (!folder) return std::nullopt;
  if (parsed.lanthorn && !parsed.double_agent.empty()) return std::nullopt;
  if (!parsed.lanthorn && (marker_root || !parsed.restored_list.empty())) return std::nullopt;
  // Both folders are emptied before they are written: neither may hold the other.
  if (!parsed.double_agent.empty() &&
      (inside(parsed.double_agent, parsed.folder) || inside(parsed.folder, parsed.double_agent))) {
    return std::nullopt;
  }
  return parsed;
}

}  // namespace bs::testkit
