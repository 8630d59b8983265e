#include "spindel/game_paths.h"

#include "platform/platform.h"

namespace bs {

std::error_code check_no_link_below(const std::filesystem::path& root, const std::filesystem::path& path) {
  const std::filesystem::path relative = path.lexically_relative(root);
  std::filesystem::path at = root;
  for (const std::filesystem::path& level : relative) {
    if (level.empty() || level == ".") continue;
    at /= level;
    if (platform::is_link(at)) return platform::link_refused_error();
  }
  return {};
}

}  // namespace bs
