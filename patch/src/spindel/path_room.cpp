/*
 * Works out how long the game folder's own path may be by collecting paths that lie below it and
 * keeping the tightest limit any of them sets. Install paths and manifest entries are folded in
 * first and give the limit without content; the content packages can then only lower that to the
 * overall limit. The shorter overload feeds the longer one with the manifest read from the folder.
 * The results are plain minimums, so the order of paths within a stage does not matter.
 */
#include "spindel/path_room.h"

#include <algorithm>
#include <optional>

#include "auswahl/selection_file.h"
#include "bsini/plugin_settings.h"
#include "game/game_folder.h"
#include "loose/entry_path.h"
#include "platform/platform.h"
#include "spindel/game_lock.h"
#include "spindel/game_paths.h"
#include "text/utf8.h"

namespace bs {

std::vector<std::filesystem::path> install_paths(const std::filesystem::path& root,
                                                 std::span<const SpindleFile> files) {
  const std::filesystem::path system = join_path(root, "System");
  std::vector<std::filesystem::path> paths = {game_lock_path(root), tool_folder(root), backup_folder(root),
                                              system / "plugins"};
  // Kept apart from the paths above because each of these also needs room for its temporary name.
  std::vector<std::filesystem::path> written = {manifest_path(root), plugin_settings_path(root),
                                                game_launcher_ini_path(root)};
  std::vector<std::string> names;
  for (const SpindleFile& file : files) names.emplace_back(file.name);
  names.emplace_back(kPluginTarget);
  for (const std::string& name : names) {
    const std::filesystem::path target = join_path(system, name);
    written.push_back(target);
    // Only the last component is kept, so a target at plugins\x.asi would have its backup directly
    // in the backup folder as x.asi.
    written.push_back(backup_folder(root) / target.filename());
  }
  for (const std::filesystem::path& file : written) {
    paths.push_back(file);
    paths.push_back(platform::temp_path_for(file, 0));  // every temporary name has the same length
  }
  return paths;
}

std::filesystem::path longest_content_path(const std::filesystem::path& root, std::string_view entry) {
  const std::filesystem::path staged = loose_temp_path(join_path(staging_folder(root), entry));
  const std::filesystem::path placed = join_path(content_folder(root), entry);
  return path_length(staged) >= path_length(placed) ? staged : placed;
}

PathRoom path_room(const std::filesystem::path& root, std::span<const SpindleFile> files,
                   const InstallManifest* manifest) {
  // Both start at the ceiling because fit can only lower them.
  PathRoom room{kMaxPathLength, kMaxPathLength};
  const auto fit = [&](std::size_t& into, const std::filesystem::path& path) {
    into = std::min(into, fitting_root_length(root, path));
  };
  for (const std::filesystem::path& path : install_paths(root, files)) fit(room.without_content, path);
  if (manifest) {
    const auto listed = [&](const std::string& relative) {
      // What entry_too_long_here counts: an entry that fits below the shortest game folder.
      if (relative.size() + 3 > 4 * kMaxPathLength || !is_plain_relative_entry(relative)) return;
      // An entry of exactly kMaxPathLength - 3 still counts; one unit more is skipped, or it would
      // drag the minimum down for a folder that cannot exist.
      if (path_length(path_from_utf8(relative)) + 3 > kMaxPathLength) return;
      fit(room.without_content, join_path(root, relative));
    };
    for (const auto* list : {&manifest->content, &manifest->dirs, &manifest->content_dirs}) {
      for (const std::string& relative : *list) listed(relative);
    }
    for (const ManifestFile& file : manifest->files) listed(file.path);
  }
  // Must follow the manifest loops, so that all starts with their limits and never exceeds
  // without_content.
  room.all = room.without_content;
  for (const auto* packages : {&kWeaponPackages, &kSamPackages}) {
    for (const std::string_view entry : *packages) fit(room.all, longest_content_path(root, entry));
  }
  return room;
}

PathRoom path_room(const std::filesystem::path& root) {
  const std::optional<InstallManifest> manifest = read_install_manifest(root);
  // The pointer refers to the local optional, which outlives the call; with no manifest read, only
  // install and content paths count.
  return path_room(root, spindle_files(), manifest ? &*manifest : nullptr);
}

}  // namespace bs
