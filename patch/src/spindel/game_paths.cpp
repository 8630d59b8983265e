#include "spindel/game_paths.h"

#include <algorithm>
#include <string>
#include <vector>

#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "platform/windows_path.h"
#include "text/utf8.h"

namespace bs {

namespace {

class OutsideCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "brisca-outside"; }
  std::string message(int) const override { return "the path leads outside the game folder"; }
};

// The levels of a path after "." and ".." are resolved, without the empty level of a trailing
// separator and without the "." that stands for the current folder itself.
std::vector<std::filesystem::path> levels(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> out;
  for (const std::filesystem::path& level : path.lexically_normal()) {
    if (!level.empty() && level != ".") out.push_back(level);
  }
  return out;
}

}  // namespace

std::error_code outside_game_folder_error() {
  static const OutsideCategory category;
  return {1, category};
}

bool lies_below(const std::filesystem::path& root, const std::filesystem::path& path) {
  // "C:\x" is not below the drive-relative "C:", nor "\x" below the relative "x": both sides
  // must begin the same way before their levels are compared.
  if (root.root_name() != path.root_name() || root.has_root_directory() != path.has_root_directory()) return false;
  const std::vector<std::filesystem::path> root_levels = levels(root);
  const std::vector<std::filesystem::path> path_levels = levels(path);
  if (path_levels.size() <= root_levels.size()) return false;
  for (std::size_t i = 0; i < root_levels.size(); ++i) {
    if (root_levels[i] != path_levels[i]) return false;
  }
  // After normalising, ".." is left only at the front; below a relative root it leads out.
  return std::none_of(path_levels.begin() + static_cast<std::ptrdiff_t>(root_levels.size()), path_levels.end(),
                      [](const std::filesystem::path& level) { return level == ".."; });
}

std::error_code check_no_link_below(const std::filesystem::path& root, const std::filesystem::path& path) {
  if (!lies_below(root, path)) return outside_game_folder_error();
  // The deepest level that is there decides: the checked look at it holds every folder from the
  // root down and refuses a link at any of them, and at the level itself, by the one rule.
  // Levels below the first one that is not there cannot be links.
  std::filesystem::path at = root;
  std::filesystem::path deepest;
  for (const std::filesystem::path& level : path.lexically_relative(root)) {
    if (level.empty() || level == ".") continue;
    at /= level;
    if (!platform::entry_exists(at)) break;
    deepest = at;
  }
  if (deepest.empty()) return {};
  const auto kind = checked::kind_of(root, deepest);
  if (!kind) return kind.error() == checked::link_refused_error() ? kind.error() : std::error_code{};
  if (*kind == checked::EntryKind::link) return checked::link_refused_error();
  return {};
}

std::optional<std::filesystem::path> first_link_level(const std::filesystem::path& root,
                                                      const std::filesystem::path& path) {
  std::filesystem::path at = path;
  std::optional<std::filesystem::path> found;
  while (lies_below(root, at)) {
    // The level right below the root has only the root above it, which may be reached through links.
    const bool above_clear = !lies_below(root, at.parent_path()) || !check_no_link_below(root, at.parent_path());
    if (above_clear && check_no_link_below(root, at)) found = at;
    at = at.parent_path();
  }
  return found;
}

std::size_t path_length(const std::filesystem::path& path) {
#ifdef _WIN32
  return platform::windows_plain_length(path.native());
#else
  // UTF-8 here: one UTF-16 unit per character, two for those beyond U+FFFF (4-byte sequences).
  std::size_t units = 0;
  for (const char c : path.native()) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
#endif
}

bool exceeds_path_limit(const std::filesystem::path& path) { return path_length(path) > kMaxPathLength; }

std::size_t fitting_root_length(const std::filesystem::path& root, const std::filesystem::path& path) {
  const std::size_t below = path_length(path) - std::min(path_length(root), path_length(path));
  return below < kMaxPathLength ? kMaxPathLength - below : 0;
}

}  // namespace bs
