#include "spindel/game_lock.h"

#include <fmt/format.h>

#include "fileio/io_reason.h"
#include "game/game_folder.h"
#include "spindel/game_paths.h"
#include "spindel/link_words.h"
#include "spindel/manifest.h"
#include "text/utf8.h"

namespace bs {

std::filesystem::path game_lock_path(const std::filesystem::path& root) {
  return join_path(root, "System\\BriscaSpindle.lock");
}

std::expected<platform::FileLock, GameLockRefusal> try_lock_game_folder(const std::filesystem::path& root) {
  const std::filesystem::path path = game_lock_path(root);
  // A link on the way is refused before the lock file is made, which would otherwise be made
  // wherever the link leads.
  const std::error_code linked = check_no_link_below(root, path);
  auto lock = linked ? std::expected<platform::FileLock, std::error_code>(std::unexpected(linked))
                     : platform::FileLock::acquire(path, root);
  if (lock) return std::move(*lock);
  if (lock.error() == std::errc::device_or_resource_busy) {
    return std::unexpected(GameLockRefusal{fmt::format("Another run of Brisca Spindle is changing this game folder: "
                                                       "{}. Wait until it has finished, then try again.",
                                                       path_to_utf8(root))});
  }
  // A link on the way, or at the lock's own place, is named with where it leads and what to do.
  if (lock.error() == platform::link_refused_error()) {
    const std::filesystem::path link = first_link_level(root, path).value_or(path);
    if (link != path) return std::unexpected(GameLockRefusal{linked_folder_message(link)});
    return std::unexpected(GameLockRefusal{fmt::format(
        "The game folder could not be locked: {}, and the tool never opens its lock file through a link. Remove the "
        "link itself (never what it leads to), then run --install or --uninstall again.",
        named_link(link))});
  }
  return std::unexpected(
      GameLockRefusal{describe_io_error("The game folder could not be locked:", path, lock.error()),
                      io_reason(lock.error()) == IoReason::access_denied});
}

std::expected<platform::FileLock, std::string> lock_game_folder(const std::filesystem::path& root) {
  auto lock = try_lock_game_folder(root);
  if (!lock) return std::unexpected(std::move(lock.error().message));
  return std::move(*lock);
}

}  // namespace bs
