#include "spindel/game_lock.h"

#include <fmt/format.h>

#include "fileio/io_reason.h"
#include "game/game_folder.h"
#include "text/utf8.h"

namespace bs {

std::filesystem::path game_lock_path(const std::filesystem::path& root) {
  return join_path(root, "System\\BriscaSpindle.lock");
}

std::expected<platform::FileLock, GameLockRefusal> try_lock_game_folder(const std::filesystem::path& root) {
  const std::filesystem::path path = game_lock_path(root);
  auto lock = platform::FileLock::acquire(path, root);
  if (lock) return std::move(*lock);
  if (lock.error() == std::errc::device_or_resource_busy) {
    return std::unexpected(GameLockRefusal{fmt::format("Another run of Brisca Spindle is changing this game folder: "
                                                       "{}. Wait until it has finished, then try again.",
                                                       path_to_utf8(root))});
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
