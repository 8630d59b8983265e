#include "spindel/tool_kinds.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>

#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/manifest.h"
#include "text/utf8.h"

namespace bs {

// A named namespace: the batched compile puts other sources beside this one.
namespace tool_kinds_detail {

// The file names of every place an install of either way (normal, or beside an ASI loader) writes
// one of the spindle's files, and so keeps the original of.
constexpr std::array<std::string_view, 5> kBackupNames = {"d3d9.dll", "dinput8.dll", "dsound.dll", "dsoal-aldrv.dll",
                                                          "BriscaSpindle.asi"};

// The extensions of what a build writes as loose files: packages of static meshes, textures and
// animations, DDS pictures (HUD sheets, map and loading pictures), and Magma layouts (the game's
// binary ones and the copies of Enhanced SCCT's text ones).
constexpr std::array<std::string_view, 6> kBuiltExtensions = {"usx", "utx", "ukx", "dds", "mgb", "mgm"};

// Every temporary name of the tool ends so (a half-written file of a run that was cut short).
constexpr std::string_view kTempSuffix = ".bs-tmp";

bool is_temp_name(std::string_view name) { return ascii_lower(name).ends_with(kTempSuffix); }

// The file name of a path given with either separator.
std::string_view file_name_of(std::string_view relative) {
  const std::size_t slash = relative.find_last_of("\\/");
  return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

// Walks `folder` through the checked operations and adds each file that `users` calls the user's
// (by its path below `base`) to `found`, as a path below the game folder. Links are skipped. A name
// of the tool's own is passed by without a further look: the views walk the content folder on
// every status, and it may hold thousands of the tool's files.
template <typename Users>
void collect_users_files(const std::filesystem::path& root, const std::filesystem::path& base,
                         const std::filesystem::path& folder, const Users& users, std::vector<std::string>& found) {
  const auto entries = checked::list(root, folder);
  if (!entries) return;
  for (const std::filesystem::path& entry : *entries) {
    if (!users(manifest_relative_path(base, entry))) continue;
    const auto kind = checked::kind_of(root, entry);
    if (!kind || *kind == checked::EntryKind::link) continue;
    if (*kind == checked::EntryKind::folder) {
      collect_users_files(root, base, entry, users, found);
    } else {
      found.push_back(manifest_relative_path(root, entry));
    }
  }
}

// Removes what a build wrote below `folder` (see `sweep_built_content`), then `folder` itself when
// it is empty.
void sweep_folder(const std::filesystem::path& root, const std::filesystem::path& content,
                  const std::filesystem::path& folder, FileOps& ops, ContentSweep& sweep) {
  const auto note_failure = [&](const std::filesystem::path& path, std::error_code ec) {
    if (!sweep.failure) sweep.failure = RemovalFailure{path, ec};
  };
  const auto entries = checked::list(root, folder);
  if (!entries) {
    note_failure(folder, entries.error());
    return;
  }
  for (const std::filesystem::path& entry : *entries) {
    const auto kind = checked::kind_of(root, entry);
    if (!kind) {
      note_failure(entry, kind.error());
      continue;
    }
    switch (*kind) {
      case checked::EntryKind::folder:
        sweep_folder(root, content, entry, ops, sweep);
        break;
      case checked::EntryKind::link:
        // A link is the tool's to clear (the removal never reads through one); it goes as itself.
        if (auto removed = remove_tree(entry, ops); !removed) {
          note_failure(removed.error().path, removed.error().error);
        } else {
          sweep.removed += *removed;
        }
        break;
      case checked::EntryKind::file:
        if (!is_built_content(manifest_relative_path(content, entry))) break;  // the user's: it stays
        if (const std::error_code ec = ops.remove_file(entry)) {
          note_failure(entry, ec);
        } else {
          ++sweep.removed;
        }
        break;
    }
  }
  const auto left = checked::list(root, folder);
  if (left && left->empty()) {
    if (const std::error_code ec = ops.remove_empty_folder(folder)) note_failure(folder, ec);
  }
}

}  // namespace tool_kinds_detail

using namespace tool_kinds_detail;

bool is_backup_name(std::string_view name) {
  return std::ranges::any_of(kBackupNames, [&](std::string_view known) { return iequals_ascii(known, name); });
}

bool is_built_content(std::string_view relative) {
  const std::string_view name = file_name_of(relative);
  if (is_temp_name(name)) return true;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  return std::ranges::any_of(kBuiltExtensions, [&](std::string_view known) { return iequals_ascii(known, extension); });
}

std::vector<std::string> users_files_in_tool_folders(const std::filesystem::path& root) {
  std::vector<std::string> found;
  const std::filesystem::path backups = backup_folder(root);
  const std::filesystem::path content = content_folder(root);
  for (const std::filesystem::path& folder : {backups, content}) {
    const auto kind = checked::kind_of(root, folder);
    if (!kind) continue;
    // A file in the folder's place is no folder of the tool's: it was put there by hand.
    if (*kind == checked::EntryKind::file) found.push_back(manifest_relative_path(root, folder));
    if (*kind != checked::EntryKind::folder) continue;
    if (folder == backups) {
      collect_users_files(root, folder, folder, [](const std::string& rel) {
        // Only files directly in the backup folder are originals; anything in a folder below is not.
        return is_temp_name(rel) ? false : rel.find('\\') != std::string::npos || !is_backup_name(rel);
      }, found);
    } else {
      collect_users_files(root, folder, folder, [](const std::string& rel) { return !is_built_content(rel); }, found);
    }
  }
  std::ranges::sort(found);
  return found;
}

std::optional<std::string> users_files_note(const std::vector<std::string>& files) {
  if (files.empty()) return std::nullopt;
  return fmt::format(
      "The tool never writes, uses or deletes these files in its folders (they are yours, or another program's): {}. "
      "If you want System\\BriscaSpindle gone, move them out of it, then run --uninstall again.",
      fmt::join(files, ", "));
}

std::string folder_at_target_refusal(const std::filesystem::path& target, std::string_view name) {
  return fmt::format(
      "{} is a folder, where the spindle's {} goes; the game has no folder of that name, and the tool never makes "
      "one. Nothing was changed. Move that folder out of the game folder (look inside it first: what it holds is "
      "not the tool's), then install again.",
      path_to_utf8(target), name);
}

ContentSweep sweep_built_content(const std::filesystem::path& root, FileOps& ops) {
  ContentSweep sweep;
  const std::filesystem::path content = content_folder(root);
  const auto kind = checked::kind_of(root, content);
  if (!kind) {
    // Nothing there is nothing to do; anything else that cannot be looked at is named.
    if (platform::entry_exists(content)) sweep.failure = RemovalFailure{content, kind.error()};
    return sweep;
  }
  if (*kind == checked::EntryKind::folder) sweep_folder(root, content, content, ops, sweep);
  return sweep;
}

}  // namespace bs
