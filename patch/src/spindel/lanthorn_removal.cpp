#include "spindel/lanthorn_removal.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <system_error>

#include "lanthorn/undo.h"
#include "spindel/file_ops.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

// Room for the rewritten container beside the old one, beyond the container's own size.
constexpr std::uint64_t kRestoreExtraSpace = 67'108'864;

BuildFailure fail(std::string message) { return BuildFailure{std::move(message)}; }

}  // namespace

std::expected<std::string, BuildFailure> remove_lanthorn_install(const fs::path& game_path,
                                                                 const ContentBuildServices& services) {
  const auto game = locate_game_folder(game_path);
  if (!game) return std::unexpected(fail(not_a_game_folder_message(path_to_utf8(game_path))));
  if (is_game_running(game->root)) return std::unexpected(BuildFailure{});

  const std::vector<std::string> found = services.list_leftovers(game->system);
  if (found.empty()) return "No older SCCT Lanthorn install was found; there was nothing to restore.";
  // A marker with another text is somebody else's file: it is no trace to act on, and the
  // loose file it would vouch for may be the game's own.
  if (has_foreign_marker(build_game_of(*game), platform_file_ops())) {
    return std::unexpected(fail(fmt::format(
        "{} is not the marker SCCT Lanthorn writes for this game, so it is not taken for a trace of the older tool. "
        "Nothing was changed; move that file away and try again.",
        path_to_utf8(game->system / "scct-torvel.txt"))));
  }

  if (services.has_container_backups(game->system)) {
    // The rewritten container is about as large as the original; where its size is not known,
    // the container's present size stands for it (a file that cannot be measured fails the
    // restore's own read of it).
    std::optional<std::uint64_t> original_size = services.original_umd ? services.original_umd->size : std::nullopt;
    if (!original_size) {
      std::error_code ec;
      const std::uintmax_t present = fs::file_size(game->container, ec);
      original_size = ec ? 0 : present;
    }
    if (auto space = services.check_free_space(game->system, *original_size + kRestoreExtraSpace,
                                               "to restore the original game file");
        !space) {
      return std::unexpected(fail(space.error()));
    }
  }
  for (const auto* step : {&services.undo_container_rebuild, &services.undo_fast_path_patch,
                           &services.restore_delivery_state}) {
    if (auto done = (*step)(*game, services.original_umd); !done) {
      return std::unexpected(fail(fmt::format("The older install could not be restored: {}", done.error())));
    }
  }
  std::error_code ignored;
  fs::remove(game->system / "dynamic-pc.umd.neu", ignored);

  const std::vector<std::string> remaining = services.list_leftovers(game->system);
  if (!remaining.empty()) {
    return std::unexpected(fail(fmt::format(
        "The older install was restored only in part; these files are still there: {}.", fmt::join(remaining, ", "))));
  }
  if (auto checked = check_original_umd(game->container, services.original_umd); !checked) {
    return std::unexpected(fail(checked.error()));
  }
  return fmt::format("The older SCCT Lanthorn install was removed ({}); dynamic-pc.umd is the original again.",
                     fmt::join(found, ", "));
}

}  // namespace bs
