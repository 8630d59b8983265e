#include "spindel/game_paths.h"

#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/utf8.h"

namespace bs {

namespace {

std::vector<std::string_view> levels_of(std::string_view relative) {
  std::vector<std::string_view> levels;
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t end = relative.find_first_of("\\/", start);
    const std::string_view level = relative.substr(start, end == std::string_view::npos ? end : end - start);
    if (!level.empty()) levels.push_back(level);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return levels;
}

class OutsideCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "brisca-outside"; }
  std::string message(int) const override { return "the path lies outside the game folder"; }
};

}  // namespace

std::error_code outside_game_folder_error() {
  static const OutsideCategory category;
  return {1, category};
}

bool relative_path_stays_inside(std::string_view relative) {
  if (relative.empty() || relative.front() == '\\' || relative.front() == '/') return false;
  if (relative.find(':') != std::string_view::npos) return false;  // a drive letter or a stream name
  const auto levels = levels_of(relative);
  if (levels.empty()) return false;
  for (const std::string_view level : levels) {
    if (level == "..") return false;
  }
  return true;
}

std::error_code check_game_path(const std::filesystem::path& root, std::string_view relative) {
  if (!relative_path_stays_inside(relative)) return outside_game_folder_error();
  std::filesystem::path at = root;
  for (const std::string_view level : levels_of(relative)) {
    at /= path_from_utf8(level);
    if (platform::is_link(at)) return platform::link_refused_error();
  }
  return {};
}

}  // namespace bs
