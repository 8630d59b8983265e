#include "elevation/write_probe.h"

#include <fmt/format.h>

#include <optional>

#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/manifest.h"
#include "text/utf8.h"

namespace bs {

bool is_elevated() { return platform::process_is_elevated(); }

WriteProbeOps process_write_probe_ops() {
  WriteProbeOps ops;
  ops.create_new_file = [](const std::filesystem::path& path) { return platform::create_new_file(path); };
  ops.remove_file = [](const std::filesystem::path& path) { return platform::remove_file(path); };
  ops.is_elevated = [] { return is_elevated(); };
  ops.process_id = platform::current_process_id();
  return ops;
}

std::expected<bool, std::string> probe_write_access(const std::string& game_path, bool for_removal) {
  return probe_write_access(game_path, for_removal, process_write_probe_ops());
}

std::expected<bool, std::string> probe_write_access(const std::string& game_path, bool for_removal,
                                                    const WriteProbeOps& ops) {
  const auto game = locate_game_folder(path_from_utf8(game_path));
  if (!game) return std::unexpected(not_a_game_folder_message(game_path));
  const std::filesystem::path tool = tool_folder(game->root);
  if (for_removal && !read_install_manifest(game->root) && !platform::entry_exists(tool)) return false;

  std::vector<std::filesystem::path> folders = {game->system};
  if (platform::is_folder(tool)) folders.push_back(tool);
  const std::string test_name = fmt::format("bs-write-test-{}.tmp", ops.process_id);
  for (const std::filesystem::path& folder : folders) {
    const std::filesystem::path test_file = folder / test_name;
    if (const std::error_code ec = ops.create_new_file(test_file)) {
      // A removal running at the same moment may take the tool folder away between the look
      // above and the test file; a folder that is gone needs no write access, and the install
      // creates it again under the game's lock.
      if (folder != game->system && !platform::entry_exists(folder)) continue;
      if (platform::classify_io_error(ec) != platform::IoErrorKind::access_denied) {
        return std::unexpected(describe_io_error("The game folder could not be checked for write access:", folder, ec));
      }
      if (ops.is_elevated()) {
        return std::unexpected(fmt::format(
            "{} cannot be written, even with administrator rights. Check the permissions of the folder. Nothing was "
            "changed.",
            path_to_utf8(folder)));
      }
      return true;
    }
    if (const std::error_code ec = ops.remove_file(test_file)) {
      return std::unexpected(describe_io_error("The write test file could not be removed again:", test_file, ec));
    }
  }
  return false;
}

std::expected<bool, std::string> helper_needed(const std::string& game_path, bool for_removal) {
  auto needed = probe_write_access(game_path, for_removal);
  if (needed && !*needed && platform::get_env("BRISCA_SPINDLE_FORCE_HELPER") == std::optional<std::string>("1")) {
    return true;
  }
  return needed;
}

}  // namespace bs
