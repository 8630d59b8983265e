#include "spindel/link_words.h"

#include <fmt/format.h>

#include "platform/platform.h"
#include "text/utf8.h"

namespace bs {

std::optional<std::filesystem::path> link_target(const std::filesystem::path& link) {
  // The system resolves the link as it opens it; nothing is read or changed there.
  const auto target = platform::final_path(link);
  if (!target) return std::nullopt;
  return path_from_utf8(*target);
}

std::string named_link(const std::filesystem::path& link) {
  const auto target = link_target(link);
  if (!target) return fmt::format("{}, a link that leads nowhere", path_to_utf8(link));
  return fmt::format("{}, a link to {}", path_to_utf8(link), path_to_utf8(*target));
}

}  // namespace bs
