#include "spindel/status.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "enhanced/layout_copies.h"
#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "report/reader_detail.h"
#include "sha256/sha256.h"
#include "spindel/content_record.h"
#include "spindel/entry_fate.h"
#include "spindel/file_ops.h"
#include "spindel/game_paths.h"
#include "spindel/install.h"
#include "spindel/lost_backup.h"
#include "spindel/owner.h"
#include "spindel/path_room.h"
#include "spindel/program_name.h"
#include "spindel/spindle_files.h"
#include "spindel/tool_kinds.h"
#include "spindel/unlisted.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

// A content file's bytes, read through the checked module's reading handle, which lets another
// run remove the file meanwhile (a file stream on Windows would not let it): a view never makes
// a removal fail.
std::optional<std::vector<std::uint8_t>> read_whole(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto file = checked::open_to_read(path);
  if (!file) return std::nullopt;
  auto bytes = file->read_rest();
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

bool names_layout(std::string_view name) {
  return name.size() >= 4 && iequals_ascii(name.substr(name.size() - 4), ".mgm");
}

// The entry's name inside the content folder: the container entry name.
std::string content_name(const fs::path& root, const fs::path& path) {
  return manifest_relative_path(content_folder(root), path);
}

// The verification's line for the content files read back. It says what was checked: each file
// is there and reads in its format (packages with their objects inside the file, the mesh jump
// marks, DDS pictures), and its bytes are those the build recorded; a manifest of an earlier
// version recorded none (`unrecorded` files), whose bytes are then not compared. Counts of nothing
// are left out.
std::string content_check_line(const LooseCheckTotals& totals, std::size_t listed, std::size_t unrecorded) {
  if (listed == 0) return "content: none installed";
  if (totals.files == 0) return fmt::format("content: {} file(s) listed in the manifest, none read back", listed);
  std::vector<std::string> counts = {fmt::format("{} file(s) present", totals.files)};
  if (totals.packages != 0) counts.push_back(fmt::format("{} package(s) readable", totals.packages));
  if (totals.marks != 0) counts.push_back(fmt::format("{} mesh jump mark(s) right", totals.marks));
  if (totals.dds != 0) counts.push_back(fmt::format("{} DDS file(s) readable", totals.dds));
  if (unrecorded == 0) {
    return fmt::format("content read back: {} (each file read in its format, its bytes those the build recorded)",
                       fmt::join(counts, ", "));
  }
  return fmt::format("content read back: {} (each file read in its format; {} of them listed by a manifest of an "
                     "earlier version, which recorded no digest, so their bytes are not compared)",
                     fmt::join(counts, ", "), unrecorded);
}

// The verification's line for a listed content file whose bytes are not those the build recorded.
std::string changed_content_line(std::string_view entry) {
  return fmt::format(
      "{}: CHANGED since the build (its bytes are not those the build recorded), so it counts as yours: --uninstall "
      "keeps it, and --install does not build over it; move it out of System\\BriscaSpindle\\content to have the "
      "content built again",
      entry);
}

// What to do when entries of the manifest no longer fit below the game folder: the game was
// moved to a longer path after the install. Nothing when every entry fits.
std::optional<std::string> moved_game_remedy(const fs::path& root, const InstallManifest& manifest) {
  std::size_t too_long = 0;
  const auto count = [&](const std::string& entry) {
    if (entry_too_long_here(root, entry)) ++too_long;
  };
  for (const ManifestFile& file : manifest.files) count(file.path);
  for (const std::string& entry : manifest.content) count(entry);
  if (too_long == 0) return std::nullopt;
  return fmt::format(
      "The game folder's path is too long for {} of the files the install wrote, so they were not checked; the "
      "game was moved to a longer path since the install. Move it to a folder whose path has at most {} "
      "characters (this one has {}), then run --verify again.",
      too_long, path_room(root, spindle_files(), &manifest).all, path_length(root));
}

// What the status says of a spindle file's original that its backup no longer holds (see
// spindel/lost_backup.h); nothing where the backup is the original the install kept.
std::optional<std::string> lost_backup_status(const std::string& rel, const EntryLook& look,
                                              const InstallManifest* manifest) {
  switch (look.fate) {
    case EntryFate::backup_missing:
      return backup_gone_status(rel, look.backup, manifest);
    case EntryFate::backup_spindles:
      return backup_spindles_status(rel, look.backup, manifest);
    case EntryFate::backup_changed:
      return backup_changed_status(rel, look.backup);
    default:
      return std::nullopt;
  }
}

// Whether the manifest lists all an install writes: d3d9.dll and the spindle's input DLL or its
// plugin, and without the plugin the two sound DLLs.
bool lists_whole_install(const InstallManifest& manifest) {
  const auto lists = [&](std::string_view path) { return find_file_entry(manifest, path) != nullptr; };
  const bool plugin = lists("System\\plugins\\BriscaSpindle.asi");
  return lists("System\\d3d9.dll") && (plugin || lists("System\\dinput8.dll")) &&
         (plugin || (lists("System\\dsound.dll") && lists("System\\dsoal-aldrv.dll")));
}

}  // namespace

std::string original_back_words(std::string_view path, std::string_view program) {
  return fmt::format("{}: the file the install replaced is back at its place", path_with_program_name(path, program));
}

std::string original_back_line(std::string_view path, std::string_view program, bool backup_is_copy) {
  if (backup_is_copy) {
    return fmt::format("{} (not the spindle's); the backup is a copy of it, and --uninstall removes the copy and "
                       "leaves the file",
                       original_back_words(path, program));
  }
  return fmt::format("{} (not the spindle's); --uninstall leaves it there", original_back_words(path, program));
}

std::string content_out_of_reach_note(const InstallStatus& status) {
  return fmt::format(
      "{} content file(s) the install manifest lists (such as {}) cannot be read: the game folder's path is too long "
      "for them, as the game was moved to a longer path since the install. Move the game to a folder whose path has "
      "at most {} characters (this one has {}); --verify and --uninstall refuse until then.",
      status.content_out_of_reach.size(), status.content_out_of_reach.front(), status.room_for_content,
      path_length(status.root));
}

std::expected<InstallStatus, std::string> gather_install_status(const fs::path& game_path,
                                                                const StatusServices& services) {
  // A folder the game was uninstalled from, with the tool's files left, is reported too: what of
  // the spindle is there and that only --uninstall works on it.
  auto game = locate_game_folder(game_path);
  const bool uninstalled = !game && (game = locate_uninstalled_game_folder(game_path));
  if (!game) return std::unexpected(not_a_game_folder_message(game_path));
  const fs::path& root = game->root;

  InstallStatus status;
  status.root = root;
  status.game_uninstalled = uninstalled;
  if (uninstalled && only_tool_folder_left(*game)) {
    status.notes.push_back(fmt::format(
        "The game's program {} and its content container {} are not in this folder: the game was uninstalled, and "
        "only what a removal that was cut short left of the tool's folder {} is here. --uninstall takes that out; to "
        "play, reinstall the game.",
        path_to_utf8(game_exe_path(root)), path_to_utf8(game->container), path_to_utf8(tool_folder(root))));
  } else if (uninstalled) {
    status.notes.push_back(game_uninstalled_sentence(root));
  }
  // The names a build writes, for what the views say of the content folder: the container's
  // directory is read at most once, and only where the content folder holds a file.
  const ContentNames built = content_names(root);
  const std::optional<InstallManifest> manifest = read_install_manifest(root);
  const ContentRecord record(manifest ? &*manifest : nullptr);
  // A manifest that a run would refuse (a link in its place or at its folder, one that cannot be
  // read) is named with what to do, the same words the install and the removal give; the spindle's
  // files found without one are named only where no such manifest stands in the way.
  const auto loaded = load_install_manifest(root);
  if (!loaded) status.notes.push_back(loaded.error());
  // A manifest that nothing proves this game's (neither the folder's path and identity nor the
  // game's own files; the spindle's files alone prove nothing) is told as another folder's record.
  const auto owner = loaded && *loaded ? manifest_owner(root, **loaded) : ManifestOwner::this_game;
  status.manifest = !loaded   ? ManifestState::refused
                    : !*loaded ? ManifestState::none
                    : owner == ManifestOwner::other_game || owner == ManifestOwner::unproven ? ManifestState::other_game
                                                                                             : ManifestState::this_game;
  // The spindle's files where an install puts them and the backups that wait, looked at once for
  // every verdict below.
  UnlistedSpindle found = find_unlisted_spindle(root, services.spindle_digests);
  if (manifest) {
    if (!manifest->version.empty()) status.installed_version = manifest->version;
    // What stands of the listed content and is still the build's: a removal stopped part way keeps
    // listing what it took out, and a file changed since is the user's (named below).
    std::ranges::copy_if(manifest->content, std::back_inserter(status.content), [&](const std::string& entry) {
      const auto path = content_entry_path(root, entry);
      return path && platform::is_file(*path) && record.proves(entry, *path);
    });
    // What the path leaves out of reach is neither there nor gone: it is named, with the step.
    std::ranges::copy_if(manifest->content, std::back_inserter(status.content_out_of_reach),
                         [&](const std::string& entry) { return entry_too_long_here(root, entry); });
    if (!status.content_out_of_reach.empty()) {
      status.room_for_content = path_room(root, spindle_files(), &*manifest).all;
      status.notes.push_back(content_out_of_reach_note(status));
    }
  } else if (loaded) {
    if (auto unlisted = unlisted_spindle_message(root, found)) status.notes.push_back(std::move(*unlisted));
  }
  status.running = is_game_running(root);
  status.tool_folder = platform::is_folder(tool_folder(root));
  for (const std::string_view dll : kSpindleNames) {
    status.dlls.emplace_back(std::string(dll), platform::is_file(game->system / path_from_utf8(dll)));
  }
  status.spindle_files = found.files;
  if (manifest) {
    for (const ManifestFile& file : manifest->files) {
      const auto path = manifest_entry_path(root, file.path);
      if (!path || damaged_file_entry(*manifest, file)) continue;
      status.listed_files.push_back(file.path);
      const bool spindles = std::ranges::any_of(status.spindle_files,
                                                [&](const std::string& here) { return same_entry(here, file.path); });
      if (spindles) {
        // This version's file of another place (one of its DLLs copied over another): the
        // spindle's, but not what the install wrote here.
        const auto digest = file_sha256_hex(*path);
        if (!file.digest.empty() && digest && *digest != file.digest &&
            std::ranges::find(services.spindle_digests, *digest) != services.spindle_digests.end()) {
          status.listed_mixed_up.push_back(file.path);
        }
        // The original it stands in place of, as the removal will find it in the backup folder.
        if (file.origin == FileOrigin::replaced) {
          const EntryRecord entry_record{&*manifest, owner, services.spindle_digests};
          if (const auto look = look_at_entry(root, file, entry_record, platform_file_ops())) {
            if (auto note = lost_backup_status(file.path, *look, &*manifest)) {
              (look->fate == EntryFate::backup_changed ? status.listed_backup_changed : status.listed_backup_lost)
                  .push_back(file.path);
              status.notes.push_back(std::move(*note));
            }
          }
        }
        continue;
      }
      if (platform::is_link(*path) || platform::is_folder(*path)) {
        status.listed_blocked.push_back(file.path);
        continue;
      }
      if (!platform::is_file(*path)) continue;
      // The original the install replaced, back at its place (the store's file check or the
      // player copied it back, or a removal put it back and stopped short later on), is no other
      // program's file: told as the removal will find it.
      if (file.origin == FileOrigin::replaced) {
        const auto look = look_at_entry(root, file, {&*manifest, owner, services.spindle_digests}, platform_file_ops());
        if (look && look->fate == EntryFate::original_in_place) {
          status.listed_original_back.push_back(file.path);
          status.original_back_programs.push_back(program_name_of(*path).value_or(""));
          if (look->backup_is_copy) status.original_back_copies.push_back(file.path);
          continue;
        }
      }
      const std::string* original = original_digest(*manifest, file.path);
      if (original && file_sha256_hex(*path) == *original) continue;
      status.listed_taken.push_back(file.path);
    }
    // Only this game's record puts its backups back: under one that nothing proves this game's, the
    // removal asks about each of them first (the verdict's step says so), and nothing promises them.
    if (status.manifest == ManifestState::this_game) {
      status.displaced_fixes = fixes_the_spindle_displaces(root, *manifest, status.spindle_files);
    }
    status.partly_removed = !manifest->files.empty() && !lists_whole_install(*manifest);
  }
  if (loaded && *loaded) {
    if (auto note = foreign_manifest_note(root, **loaded)) status.notes.push_back(std::move(*note));
  }
  if (manifest) {
    // Backups in the names of files the install created: no originals of this game.
    set_apart_not_originals(found, *manifest);
    UnlistedSpindle not_originals;
    not_originals.not_originals = std::move(found.not_originals);
    if (auto note = unlisted_left_message(root, not_originals)) {
      status.notes.push_back(std::move(*note));
    }
  }
  ToolFolderStrays strays = users_files_in_tool_folders(root, built, record);
  if (!manifest && loaded) {
    // Without a manifest the content folder's files are told apart: no record names any of them.
    const std::string content = manifest_relative_path(root, content_folder(root)) + "\\";
    std::vector<std::string> unlisted = std::move(strays.unrecorded);
    strays.unrecorded.clear();
    std::erase_if(strays.users, [&](const std::string& user) {
      if (!user.starts_with(content)) return false;
      unlisted.push_back(user);
      return true;
    });
    std::ranges::sort(unlisted);
    if (auto note = unlisted_content_note(unlisted)) status.notes.push_back(std::move(*note));
  }
  if (auto users = users_files_note(strays)) status.notes.push_back(std::move(*users));
  status.loader_mode = services.detect_loader_mode(root, manifest);
  status.enhanced_version = services.detect_enhanced_version(root);
  const std::optional<EnhancedFacts> enhanced = services.detect_enhanced(root);
  status.umd_extracted = enhanced && enhanced->loose_sam_files;
  if (manifest && enhanced) {
    for (const std::string& entry : manifest->content) {
      if (!names_layout(entry)) continue;
      const auto path = content_entry_path(root, entry);
      if (!path) continue;
      const auto bytes = read_whole(*path);
      if (!bytes) continue;
      if (enhanced_layout_is_current(root, content_name(root, *path), *bytes) == LayoutState::Changed) {
        status.hud_layouts_stale = true;
        break;
      }
    }
  }
  status.legacy = services.list_leftovers(game->system);
  return status;
}

std::expected<Verification, std::string> verify_installation(const fs::path& game_path,
                                                             const StatusServices& services) {
  const auto game = locate_game_folder(game_path);
  if (!game) return std::unexpected(not_a_game_folder_message(game_path));
  const fs::path& root = game->root;

  Verification result;
  // A manifest that cannot be read is no verdict at all: the check fails with its message.
  const auto loaded = load_install_manifest(root);
  if (!loaded) return std::unexpected(loaded.error());
  const std::optional<InstallManifest>& manifest = *loaded;
  if (!manifest) {
    result.installed = false;
    result.lines.push_back("not installed (no install manifest)");
    return result;
  }
  result.ok = true;
  result.lines.push_back(fmt::format("installed version {}", manifest->version));
  const ManifestOwner owner = manifest_owner(root, *manifest);
  const bool not_proven = owner == ManifestOwner::other_game || owner == ManifestOwner::unproven;
  if (auto note = foreign_manifest_note(root, *manifest)) {
    result.lines.push_back(std::move(*note));
    result.ok = false;
  }

  for (const ManifestFile& file : manifest->files) {
    // An entry that points outside the game folder is not looked at: the manifest is editable.
    const auto path = manifest_entry_path(root, file.path);
    if (!path) {
      // The refusal names the entry itself.
      result.lines.push_back(path.error());
      result.ok = false;
      continue;
    }
    if (const auto damaged = damaged_file_entry(*manifest, file)) {
      result.lines.push_back(*damaged);
      result.ok = false;
      continue;
    }
    // What is on disk against the digest the install recorded for the bytes it wrote.
    const auto digest = file_sha256_hex(*path);
    // The game's own file back over the spindle's: said as it is, with what the removal does.
    if (digest && *digest != file.digest && file.origin == FileOrigin::replaced) {
      const auto look = look_at_entry(root, file, {&*manifest, owner, services.spindle_digests}, platform_file_ops());
      if (look && look->fate == EntryFate::original_in_place) {
        result.lines.push_back(
            original_back_line(file.path, program_name_of(*path).value_or(""), look->backup_is_copy));
        result.ok = false;
        continue;
      }
    }
    const std::string_view state = !digest ? "MISSING" : (*digest == file.digest ? "ok" : "CHANGED");
    std::string_view suffix;
    bool backup_missing = false;
    bool backup_changed = false;
    if (file.origin == FileOrigin::replaced) {
      const fs::path backup = backup_folder(root) / path->filename();
      backup_missing = !platform::is_file(backup);
      // The backup against the digest the install recorded of the original it kept.
      if (const std::string* original = original_digest(*manifest, file.path); original && !backup_missing) {
        const auto kept = file_sha256_hex(backup);
        backup_changed = !kept || *kept != *original;
      }
      suffix = backup_missing   ? ", BACKUP MISSING"
               : backup_changed ? ", BACKUP CHANGED (not the original the install kept)"
               : not_proven     ? ", backup kept (not proven to be this game's original)"
                                : ", original kept in backup";
    }
    result.lines.push_back(fmt::format("{}: {}{}", file.path, state, suffix));
    if (state != "ok" || backup_missing || backup_changed) result.ok = false;
  }

  // The spindle's files and backups that the manifest does not list: it was cut short, or written
  // by an install cut short while it took stock.
  std::vector<std::string> listed;
  for (const ManifestFile& file : manifest->files) listed.push_back(file.path);
  UnlistedSpindle found = find_unlisted_spindle(root, services.spindle_digests);
  set_apart_not_originals(found, *manifest);
  UnlistedSpindle beyond = beyond_listed(found, listed);
  beyond.not_originals = found.not_originals;
  if (auto unlisted = unlisted_left_message(root, beyond)) {
    result.lines.push_back(std::move(*unlisted));
    result.ok = false;
  }
  // A backup that holds the spindle's own bytes is no original: the removal takes it out, as this
  // line says. Only a replaced entry's backup is that entry's to judge.
  std::vector<std::string> replaced;
  for (const ManifestFile& file : manifest->files) {
    if (file.origin == FileOrigin::replaced) replaced.push_back(file.path);
  }
  for (const std::string& name : beyond_listed(found, replaced).spindle_copies) {
    result.lines.push_back(fmt::format("{}; --uninstall removes it", spindle_copy_words(root, name)));
  }

  std::vector<std::string> names;
  std::vector<LooseFile> kept;
  const ContentRecord record(*manifest);
  std::size_t unrecorded = 0;
  std::size_t changed = 0;
  for (const std::string& entry : manifest->content) {
    const auto path = content_entry_path(root, entry);
    if (!path) {
      result.lines.push_back(path.error());
      result.ok = false;
      continue;
    }
    auto bytes = read_whole(*path);
    if (!bytes) {
      result.lines.push_back(fmt::format("{}: MISSING", entry));
      result.ok = false;
      continue;
    }
    // Its bytes against those the build recorded: one changed since is the user's, not checked
    // as the tool's.
    if (!record.recorded(entry)) {
      ++unrecorded;
    } else if (record.judge_digest(entry, sha256_hex(*bytes)) != ContentVerdict::tools) {
      result.lines.push_back(changed_content_line(entry));
      result.ok = false;
      ++changed;
      continue;
    }
    names.push_back(content_name(root, *path));
    kept.push_back(LooseFile{names.back(), std::move(*bytes)});
  }

  auto checked = services.check_loose_files(content_folder(root), names, kept);
  if (!checked) {
    result.lines.push_back(
        fmt::format("content: {}. Install again to rebuild the content.", with_english_details(checked.error())));
    result.ok = false;
  } else if (!kept.empty() || changed == 0) {
    // Where every file read was changed, their lines say it all.
    result.lines.push_back(content_check_line(*checked, manifest->content.size(), unrecorded));
  }
  if (auto remedy = moved_game_remedy(root, *manifest)) result.lines.push_back(std::move(*remedy));

  if (services.detect_enhanced(root)) {
    for (const LooseFile& file : kept) {
      if (!names_layout(file.name)) continue;
      switch (enhanced_layout_is_current(root, file.name, file.bytes)) {
        case LayoutState::Current:
          result.lines.push_back(fmt::format("{}: fits Enhanced SCCT's layout", file.name));
          break;
        case LayoutState::Changed:
          result.lines.push_back(fmt::format(
              "{}: Enhanced SCCT's layout CHANGED since the install; its own HUD is shown until the selection is "
              "applied again",
              file.name));
          result.ok = false;
          break;
        case LayoutState::Missing:
          result.lines.push_back(fmt::format("{}: Enhanced SCCT has no such layout, the copy is not used", file.name));
          break;
      }
    }
  }

  const std::vector<std::string> leftovers = services.list_leftovers(game->system);
  if (!leftovers.empty()) {
    result.lines.push_back(fmt::format("older SCCT Lanthorn install present: {}", fmt::join(leftovers, ", ")));
  }
  return result;
}

}  // namespace bs
