#include "spindel/uninstall.h"

#include <fmt/format.h>

#include <array>
#include <system_error>

#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/game_paths.h"
#include "text/utf8.h"

namespace bs {

namespace {

constexpr std::array<std::string_view, 5> kLogFiles = {"core.log", "renderer.log", "dsoal.log", "openal.log",
                                                       "exec.txt"};
constexpr std::array<std::string_view, 3> kSettingsFiles = {"BriscaSpindle.ini", "launcher.ini", "alsoft.ini"};

// Metadata readable, not a folder and not a link.
bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status) &&
         !std::filesystem::is_symlink(status) && !platform::is_link(path);
}

// Deletes a folder with everything in it, errors ignored; a link inside (or the folder itself
// being one) is removed as a link, never followed.
void remove_tree(const std::filesystem::path& path) {
  std::error_code ec;
  if (platform::is_link(path) || !std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
    std::filesystem::remove(path, ec);
    return;
  }
  std::vector<std::filesystem::path> entries;
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  for (const auto& entry : entries) remove_tree(entry);
  std::filesystem::remove(path, ec);
}

// The extension after the last ".", for a name that does not start with it.
std::string_view extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace

std::expected<void, std::string> restore_originals(const std::filesystem::path& root, const ManifestFile& entry,
                                                   std::vector<std::string>& notes, FileOps& ops) {
  const std::string& rel = entry.path;
  const auto checked = manifest_entry_path(root, rel);
  if (!checked) {
    notes.push_back(checked.error());
    return {};
  }
  const std::filesystem::path& file = *checked;
  if (const std::error_code ec = check_no_link_below(root, file)) {
    notes.push_back(fmt::format("{}: {}", rel, ec.message()));
    return {};
  }
  const std::filesystem::path backup = backup_folder(root) / file.filename();

  if (is_file(file) && !entry.digest.empty()) {
    const auto digest = file_sha256_hex(file);
    if (!digest || *digest != entry.digest) {
      notes.push_back(fmt::format("{}: changed by another program since the install, left in place", rel));
      if (entry.origin == FileOrigin::replaced && is_file(backup)) {
        notes.push_back(fmt::format("{}: the file it once replaced stays in {}", rel, path_to_utf8(backup)));
      }
      return {};
    }
  }

  if (entry.origin == FileOrigin::replaced) {
    // The original comes back from the backup folder only when no link leads there.
    if (const std::error_code ec = check_no_link_below(root, backup)) {
      notes.push_back(fmt::format("{}: {}", rel, ec.message()));
      return {};
    }
    if (!is_file(backup)) {
      notes.push_back(fmt::format("{}: its backup is missing, the file was left in place", rel));
      return {};
    }
    // One rename puts the original over the spindle's file, so a failure never leaves the
    // place empty.
    if (const std::error_code ec = ops.rename_file(backup, file)) {
      return std::unexpected(describe_io_error("The original file could not be put back:", file, ec));
    }
    notes.push_back(fmt::format("{}: the file that was there before is back", rel));
    return {};
  }

  if (!platform::entry_exists(file)) return {};
  if (const std::error_code ec = ops.remove_file(file)) {
    return std::unexpected(describe_io_error("The file could not be removed:", file, ec));
  }
  notes.push_back(fmt::format("{} removed", rel));
  return {};
}

std::expected<std::vector<std::string>, InstallFailure> uninstall_from_game(const std::string& game_path,
                                                                            const UninstallOptions& options,
                                                                            FileOps& ops) {
  const auto game = locate_game_folder(path_from_utf8(game_path));
  if (!game) return std::unexpected(not_a_game_folder_message(game_path));
  const std::filesystem::path& root = game->root;
  if (is_game_running(root)) return std::unexpected(std::nullopt);

  std::vector<std::string> notes;
  const std::filesystem::path tool = tool_folder(root);
  const std::optional<InstallManifest> manifest = read_install_manifest(root);
  if (!manifest) {
    notes.push_back("nothing was installed by this tool");
  } else {
    for (const std::string& rel : manifest->content) {
      const auto checked = manifest_entry_path(root, rel);
      if (!checked) {
        notes.push_back(checked.error());
        continue;
      }
      const std::filesystem::path& path = *checked;
      if (const std::error_code ec = check_no_link_below(root, path)) {
        notes.push_back(fmt::format("{}: {}", rel, ec.message()));
        continue;
      }
      if (!platform::entry_exists(path)) continue;
      if (const std::error_code ec = ops.remove_file(path)) {
        return std::unexpected(describe_io_error("The content file could not be removed:", path, ec));
      }
    }
    remove_empty_dirs(root, manifest->content_dirs);
    remove_tree(staging_folder(root));
    notes.push_back(fmt::format("{} content file(s) removed", manifest->content.size()));

    for (const ManifestFile& entry : manifest->files) {
      if (auto undone = restore_originals(root, entry, notes, ops); !undone) return std::unexpected(undone.error());
    }
    remove_if_empty_folder(backup_folder(root));
    (void)ops.remove_file(manifest_path(root));
  }

  if (platform::is_folder(tool)) {
    for (const std::string_view log : kLogFiles) (void)ops.remove_file(tool / log);
    std::error_code ec;
    std::vector<std::filesystem::path> leftovers;
    for (std::filesystem::directory_iterator it(tool, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = path_to_utf8(it->path().filename());
      const std::string_view extension = extension_of(name);
      if ((extension == "bs-tmp" || extension == "flag") && is_file(it->path())) leftovers.push_back(it->path());
    }
    for (const auto& path : leftovers) (void)ops.remove_file(path);
  }

  if (!options.keep_settings) {
    for (const std::string_view name : kSettingsFiles) (void)ops.remove_file(tool / name);
    const bool other_copy = options.other_copy_installed && options.other_copy_installed(root);
    if (!other_copy && options.user_data_dir) {
      (void)ops.remove_file(*options.user_data_dir / "launcher.ini");
      remove_if_empty_folder(*options.user_data_dir);
    }
    if (!options.setup_result.empty()) (void)ops.remove_file(options.setup_result);
    notes.push_back("settings removed");
  }

  if (manifest) remove_empty_dirs(root, manifest->dirs);
  remove_if_empty_folder(tool);
  return notes;
}

}  // namespace bs
