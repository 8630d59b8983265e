#include "game/path_levels.h"

#include <optional>

#include "text/utf8.h"

namespace bs {

namespace {

// The next level of a path as Windows names it: separators of either kind, no empty or
// "." levels, trailing dots and blanks dropped. Nothing when the path has no level left.
std::optional<std::string_view> next_level(std::string_view& rest) {
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("\\/");
    std::string_view level = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (level.empty() || level == ".") continue;
    if (const std::size_t kept = level.find_last_not_of(". "); kept != std::string_view::npos) {
      level = level.substr(0, kept + 1);
    }
    return level;
  }
  return std::nullopt;
}

}  // namespace

bool same_entry(std::string_view a, std::string_view b) {
  for (;;) {
    const auto left = next_level(a);
    const auto right = next_level(b);
    if (!left || !right) return !left && !right;
    if (!iequals_ascii(*left, *right)) return false;
  }
}

std::string entry_key(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  for (auto level = next_level(path); level; level = next_level(path)) {
    if (!key.empty()) key += '\\';
    key += ascii_lower(*level);
  }
  return key;
}

}  // namespace bs
