#include "spindel/unlisted.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/file_ops.h"
#include "spindel/game_paths.h"
#include "spindel/manifest.h"
#include "spindel/spindle_mark.h"
#include "spindel/tool_kinds.h"
#include "text/utf8.h"

namespace bs {

namespace {

// Every place an install of any way (normal or beside an ASI loader) writes a DLL to.
constexpr std::array<std::string_view, 5> kInstallTargets = {"System\\d3d9.dll", "System\\dinput8.dll",
                                                             "System\\dsound.dll", "System\\dsoal-aldrv.dll",
                                                             "System\\plugins\\BriscaSpindle.asi"};

// Whether the original kept as `backup` still stands unchanged in the game: a file of the same
// name where an install puts the spindle's files holds the same bytes.
bool still_in_place(const std::filesystem::path& root, const std::filesystem::path& backup) {
  for (const std::string_view target : kInstallTargets) {
    const std::filesystem::path path = join_path(root, target);
    if (!iequals_ascii(path_to_utf8(path.filename()), path_to_utf8(backup.filename()))) continue;
    if (check_no_link_below(root, path) || !platform::is_file(path) || platform::is_link(path)) continue;
    if (same_bytes(backup, path, platform_file_ops())) return true;
  }
  return false;
}

// Whether a file of the backup's name stands where an install puts the spindle's files and is
// neither the spindle's (by its bytes) nor the backup's bytes.
bool other_file_in_place(const std::filesystem::path& root, const std::filesystem::path& backup,
                         std::span<const std::string> spindle_digests) {
  for (const std::string_view target : kInstallTargets) {
    const std::filesystem::path path = join_path(root, target);
    if (!iequals_ascii(path_to_utf8(path.filename()), path_to_utf8(backup.filename()))) continue;
    if (check_no_link_below(root, path) || !platform::is_file(path)) continue;
    const auto digest = file_sha256_hex(path);
    if (digest && std::ranges::find(spindle_digests, *digest) == spindle_digests.end() && !spindle_mark_of(path)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> spindle_files_in_game(const std::filesystem::path& root,
                                               std::span<const std::string> spindle_digests) {
  std::vector<std::string> files;
  for (const std::string_view target : kInstallTargets) {
    const std::filesystem::path path = join_path(root, target);
    if (check_no_link_below(root, path) || !platform::is_file(path)) continue;
    // This version's images by their bytes, any other version's by the spindle's mark.
    const auto digest = file_sha256_hex(path);
    if (digest && (std::ranges::find(spindle_digests, *digest) != spindle_digests.end() || spindle_mark_of(path))) {
      files.emplace_back(target);
    }
  }
  return files;
}

UnlistedSpindle find_unlisted_spindle(const std::filesystem::path& root, std::span<const std::string> spindle_digests) {
  UnlistedSpindle found;
  found.files = spindle_files_in_game(root, spindle_digests);
  const std::filesystem::path backups = backup_folder(root);
  if (!check_no_link_below(root, backups) && platform::is_folder(backups)) {
    for (const std::filesystem::path& entry : platform::list_folder(backups)) {
      // A link there is no original: the removal names it with the step to take.
      if (!platform::is_file(entry) || platform::is_link(entry)) continue;
      std::string name = path_to_utf8(entry.filename());
      if (is_temp_name(name)) continue;  // half made by a run cut short, never an original
      if (!is_backup_name(name)) continue;  // a file the tool never writes there is the user's
      const auto digest = spindle_digests.empty() ? std::nullopt : std::optional(file_sha256_hex(entry));
      if (digest && *digest && std::ranges::find(spindle_digests, **digest) != spindle_digests.end()) {
        found.spindle_copies.push_back(std::move(name));
      } else if (still_in_place(root, entry)) {
        found.copies.push_back(std::move(name));
      } else if (other_file_in_place(root, entry, spindle_digests)) {
        found.in_the_way.push_back(std::move(name));
      } else {
        found.backups.push_back(std::move(name));
      }
    }
    std::ranges::sort(found.backups);
    std::ranges::sort(found.copies);
    std::ranges::sort(found.in_the_way);
    std::ranges::sort(found.spindle_copies);
  }
  return found;
}

std::string spindle_copy_words(const std::filesystem::path& root, const std::string& name) {
  return fmt::format("{}: a copy of the spindle's own {}, no original of this game",
                     manifest_relative_path(root, backup_folder(root) / path_from_utf8(name)), name);
}

namespace {

// The spindle's files and the originals found, as words.
std::string found_words(const std::filesystem::path& root, const UnlistedSpindle& found) {
  std::string what;
  if (!found.files.empty()) what = fmt::format("the spindle's files are in this game ({})", fmt::join(found.files, ", "));
  if (!found.backups.empty()) {
    if (!what.empty()) what += " and ";
    what += fmt::format("originals wait in {} ({})", path_to_utf8(backup_folder(root)), fmt::join(found.backups, ", "));
  }
  return what;
}

// The step for backups whose place in the game holds another file: they are moved away first, as
// the install refuses them and taking one for this game's original could put another copy's file
// into the game. Empty where there are none.
std::string in_the_way_step(const std::filesystem::path& root, const UnlistedSpindle& found) {
  std::string step;
  if (!found.in_the_way.empty()) {
    step = fmt::format(
        "{} holds {}, while files that are not the spindle's stand in their places in the game, so nothing tells "
        "that they are this game's originals (a backup folder copied from another copy of the game holds that "
        "copy's). Move them out of that folder and keep them",
        path_to_utf8(backup_folder(root)), fmt::join(found.in_the_way, ", "));
  }
  if (!found.not_originals.empty()) {
    if (!step.empty()) step += "; ";
    step += fmt::format(
        "{} holds {}, but the install manifest records that the install found no file of that name in this game, so "
        "none of them is this game's original (a tool folder copied from another game's install brings that game's "
        "backups). Move them out of that folder (keep them if another game needs them)",
        path_to_utf8(backup_folder(root)), fmt::join(found.not_originals, ", "));
  }
  return step;
}

}  // namespace

std::optional<std::string> unlisted_spindle_message(const std::filesystem::path& root, const UnlistedSpindle& found) {
  if (found.files.empty() && found.backups.empty() && found.in_the_way.empty()) return std::nullopt;
  const std::string first = in_the_way_step(root, found);
  if (!first.empty() && found.files.empty() && found.backups.empty()) {
    return fmt::format("No install manifest was found in {}, but {}, then run --install or --uninstall again.",
                       path_to_utf8(tool_folder(root)),
                       first);
  }
  const std::string what = found_words(root, found);
  // Where originals were lost with the tool folder, the message says so instead of promising them.
  if (const auto lost = lost_originals_note(root, found)) {
    const std::string run_install =
        first.empty() ? std::string("Run --install once") : first + "; then run --install once";
    return fmt::format(
        "No install manifest was found in {}, but {}. {}: it records these files{}. Then --uninstall removes the "
        "spindle and puts back every original that waits in the backup folder. {}",
        path_to_utf8(tool_folder(root)), what, run_install,
        found.backups.empty() ? "" : " and takes the backups that are left as the originals", *lost);
  }
  if (!first.empty()) {
    return fmt::format(
        "No install manifest was found in {}, but {}. {}; then run --install once: it records these files and takes "
        "the backups that are left as the originals. Then --uninstall removes the spindle and puts every original "
        "back.",
        path_to_utf8(tool_folder(root)), what, first);
  }
  return fmt::format(
      "No install manifest was found in {}, but {}. Run --install once: it records these files and takes the backups "
      "as the originals. Then --uninstall removes the spindle and puts every original back.",
      path_to_utf8(tool_folder(root)), what);
}

std::optional<std::string> lost_originals_note(const std::filesystem::path& root, const UnlistedSpindle& found) {
  // Every install makes the tool folder before it writes a file: where the spindle's files stand
  // without it, it was taken away with whatever backups it held. (Where it is there, an original
  // the spindle's file replaced waits in its backup folder; a file without one was created.)
  if (found.files.empty() || platform::entry_exists(tool_folder(root)) || platform::is_link(tool_folder(root))) {
    return std::nullopt;
  }
  return fmt::format(
      "{} is gone, and with it the backups of any originals the spindle's files replaced: where the game had files of "
      "its own at {}, they were lost with that folder, and the removal can only take the spindle's files out; {} brings "
      "the game's own back after --uninstall.",
      path_to_utf8(tool_folder(root)), fmt::join(found.files, ", "), store_repair_words());
}

namespace {

void take_in_content(const std::filesystem::path& root, const std::filesystem::path& folder, InstallManifest& found) {
  const auto entries = checked::list(root, folder);
  if (!entries) return;
  found.content_dirs.push_back(manifest_relative_path(root, folder));
  for (const std::filesystem::path& entry : *entries) {
    const auto kind = checked::kind_of(root, entry);
    if (!kind) continue;
    if (*kind == checked::EntryKind::folder) {
      take_in_content(root, entry, found);
    } else if (*kind == checked::EntryKind::link) {
      // A link stays listed: the build and the removal then name it until it is gone. A file is
      // not taken in here: no record names its bytes, so only a build that writes the same bytes
      // at its path proves it the tool's.
      found.content.push_back(manifest_relative_path(root, entry));
    }
  }
}

}  // namespace

InstallManifest unlisted_content(const std::filesystem::path& root) {
  InstallManifest found;
  const std::filesystem::path content = content_folder(root);
  if (check_no_link_below(root, content) || !platform::is_folder(content)) return found;
  take_in_content(root, content, found);
  return found;
}

std::optional<std::string> unlisted_content_note(const std::vector<std::string>& content) {
  if (content.empty()) return std::nullopt;
  // Every file up to a screenful; beyond it the count tells the rest.
  constexpr std::size_t kNamed = 20;
  const std::size_t named = std::min(content.size(), kNamed);
  const auto from = content.begin();
  std::string names = fmt::format("{}", fmt::join(from, from + static_cast<std::ptrdiff_t>(named), ", "));
  if (content.size() > named) names += fmt::format(" and {} more", content.size() - named);
  return fmt::format(
      "{} file(s) in System\\BriscaSpindle\\content that no install manifest lists: {}. No record says who wrote "
      "them (content of an earlier install whose manifest was lost among them): --install takes in as the tool's "
      "those whose bytes are what it builds at their paths from your choices, and --uninstall then removes them; the "
      "others stay as yours, and --install never builds over them. Move out those you do not want there.",
      content.size(), names);
}

UnlistedSpindle beyond_listed(const UnlistedSpindle& found, std::span<const std::string> listed) {
  const auto path_listed = [&](const std::string& path) {
    return std::ranges::any_of(listed, [&](const std::string& l) { return same_entry(l, path); });
  };
  // Backups are kept by file name alone.
  const auto name_listed = [&](const std::string& name) {
    return std::ranges::any_of(listed, [&](std::string_view l) {
      const std::size_t slash = l.find_last_of("\\/");
      return same_entry(slash == std::string_view::npos ? l : l.substr(slash + 1), name);
    });
  };
  UnlistedSpindle beyond;
  for (const std::string& file : found.files) {
    if (!path_listed(file)) beyond.files.push_back(file);
  }
  for (const std::string& name : found.backups) {
    if (!name_listed(name)) beyond.backups.push_back(name);
  }
  for (const std::string& name : found.copies) {
    if (!name_listed(name)) beyond.copies.push_back(name);
  }
  for (const std::string& name : found.in_the_way) {
    if (!name_listed(name)) beyond.in_the_way.push_back(name);
  }
  for (const std::string& name : found.spindle_copies) {
    if (!name_listed(name)) beyond.spindle_copies.push_back(name);
  }
  return beyond;
}

void set_apart_not_originals(UnlistedSpindle& found, const InstallManifest& manifest) {
  if (!created_entries_proven(manifest)) return;
  const auto created = [&](const std::string& name) {
    return std::ranges::any_of(manifest.files, [&](const ManifestFile& entry) {
      const std::size_t slash = entry.path.find_last_of("\\/");
      return entry.origin == FileOrigin::created &&
             same_entry(slash == std::string::npos ? entry.path : entry.path.substr(slash + 1), name);
    });
  };
  for (const std::string& name : found.backups) {
    if (created(name)) found.not_originals.push_back(name);
  }
  std::erase_if(found.backups, created);
}

std::optional<std::string> unlisted_left_message(const std::filesystem::path& root, const UnlistedSpindle& found) {
  if (found.files.empty() && found.backups.empty() && found.in_the_way.empty() && found.not_originals.empty()) {
    return std::nullopt;
  }
  const std::string first = in_the_way_step(root, found);
  if (found.files.empty() && found.backups.empty()) {
    return fmt::format("The install manifest did not list everything of the tool's in this game: {}, then run --uninstall "
                       "again.",
                       first);
  }
  return fmt::format(
      "The install manifest did not list everything of the spindle's in this game: {}. {}: it records these files and "
      "takes the backups as the originals. Then --uninstall removes the spindle and puts every original back.",
      found_words(root, found), first.empty() ? std::string("Run --install once") : first + "; then run --install once");
}

}  // namespace bs
