#include "spindel/uninstall.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "elevation/write_probe.h"
#include "fileio/checked_entry.h"
#include "fileio/io_reason.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/entry_fate.h"
#include "spindel/game_paths.h"
#include "spindel/path_room.h"
#include "spindel/settings_removal.h"
#include "spindel/tool_kinds.h"
#include "spindel/link_words.h"
#include "spindel/owner.h"
#include "spindel/unlisted.h"
#include "spindel/unproven_restore.h"
#include "text/utf8.h"

namespace bs {

namespace {

// The extension after the last ".", for a name that does not start with it.
std::string_view extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// Something of the tool's that could not be deleted, and why. `error` is empty for a folder
// whose content could not all be deleted.
struct Stuck {
  std::filesystem::path path;
  std::error_code error;
  bool folder = false;
  std::string told{};  // what the user reads instead of the reason, for something that is not the tool's
};

void add_stuck(std::vector<Stuck>& stuck, Stuck item) {
  const auto same = [&](const Stuck& s) { return s.path == item.path; };
  if (std::ranges::find_if(stuck, same) == stuck.end()) stuck.push_back(std::move(item));
}

// Deletes a file of the tool's (a read-only one too, as every removal does); one that is not
// there is no failure.
std::error_code remove_own_file(const std::filesystem::path& path, FileOps& ops) {
  if (!platform::entry_exists(path) || platform::is_folder(path)) return {};
  const std::error_code ec = ops.remove_file(path);
  if (!ec || !platform::entry_exists(path)) return {};
  return ec;
}

// Which of the deleted files are still there: one that another program holds open with delete
// sharing is only marked for deletion and stays, with its folder, until that program closes it.
// Each folder is listed once, and only a name it still lists is looked at again: under Wine a
// look for a name that is gone reads the whole folder, which for every file deleted from a folder
// of thousands made the removal take time with the square of their number.
std::vector<bool> still_there(const std::vector<std::filesystem::path>& deleted) {
  std::map<std::filesystem::path, std::optional<std::unordered_set<std::string>>> listed;
  std::vector<bool> there;
  there.reserve(deleted.size());
  for (const std::filesystem::path& path : deleted) {
    auto [folder, first] = listed.try_emplace(path.parent_path());
    if (first) {
      const std::vector<std::filesystem::path> entries = platform::list_folder(folder->first);
      // An empty or unlistable folder is asked name by name, which costs little there.
      if (!entries.empty()) {
        folder->second.emplace();
        for (const std::filesystem::path& entry : entries) folder->second->insert(entry_key(path_to_utf8(entry.filename())));
      }
    }
    const bool listed_there = !folder->second || folder->second->contains(entry_key(path_to_utf8(path.filename())));
    there.push_back(listed_there && platform::entry_exists(path));
  }
  return there;
}

void take_file(const std::filesystem::path& path, FileOps& ops, std::vector<Stuck>& stuck) {
  if (const std::error_code ec = remove_own_file(path, ops)) add_stuck(stuck, {path, ec, false});
}

// Removes a folder of the tool's when it is empty. One that still holds something stays for
// what it holds: that is named already when it is the tool's, and left alone when it is not.
void take_empty_folder(const std::filesystem::path& path, FileOps& ops, std::vector<Stuck>& stuck) {
  // Listed by the system itself, so that a literal path ("\\?\...\SCCT.") lists the folder it
  // spells.
  if (!platform::is_folder(path) || !platform::list_folder(path).empty()) return;
  if (const std::error_code removed = ops.remove_empty_folder(path);
      removed && platform::entry_exists(path) && platform::list_folder(path).empty()) {
    add_stuck(stuck, {path, removed, true});
  }
}

// The folders a manifest lists (`dirs` or `content_dirs`), deepest first, each when it is empty.
void take_listed_folders(const std::filesystem::path& root, const std::vector<std::string>& dirs, FileOps& ops,
                         std::vector<Stuck>& stuck) {
  std::vector<std::string> ordered = dirs;
  std::ranges::stable_sort(ordered, std::greater<>(), [](const std::string& d) { return std::ranges::count(d, '\\'); });
  for (const std::string& rel : ordered) {
    const auto entry = manifest_entry_path(root, rel);
    if (!entry || check_no_link_below(root, *entry)) continue;
    take_empty_folder(*entry, ops, stuck);
  }
}

// Deletes every file directly in `folder` whose extension is one of `extensions` (exact letter
// case); sub-folders are not searched.
void remove_files_with_extension(const std::filesystem::path& folder, std::initializer_list<std::string_view> extensions,
                                 FileOps& ops, std::vector<Stuck>& stuck) {
  if (!platform::is_folder(folder)) return;
  for (const std::filesystem::path& entry : platform::list_folder(folder)) {
    const std::string name = path_to_utf8(entry.filename());
    const std::string_view extension = extension_of(name);
    if (std::ranges::find(extensions, extension) != extensions.end() && platform::is_file(entry)) take_file(entry, ops, stuck);
  }
}

}  // namespace

bool user_launcher_ini_stays(bool other_copy_has_spindle, const std::optional<std::filesystem::path>& user_data_dir) {
  return other_copy_has_spindle && user_data_dir && platform::is_file(*user_data_dir / "launcher.ini");
}

bool is_user_settings_note(std::string_view note) { return note.starts_with(kUserSettingsStayNote); }

std::optional<std::string> moved_game_refusal(const std::filesystem::path& root, const InstallManifest& manifest) {
  const EntriesTooLong too_long = entries_too_long_here(root, manifest);
  if (too_long.entries.empty()) return std::nullopt;
  return fmt::format(
      "The spindle was not removed: the game folder's path is now too long for {} of the tool's files and folders "
      "(such as {}), which Windows cannot open there; the game was moved to a longer path since the install. Nothing "
      "was changed: {} and your settings stay. Move the game to a folder whose path has at most {} characters (this "
      "one has {}), then uninstall again.",
      too_long.entries.size(), too_long.entries.front(), path_to_utf8(manifest_path(root)),
      path_room(root, spindle_files(), &manifest).all, path_length(root));
}

namespace {

// What the user reads about one thing that could not be deleted, with what to do about it.
std::string stuck_sentence(const Stuck& item) {
  if (!item.told.empty()) return item.told;
  const std::string path = path_to_utf8(item.path);
  if (!item.error) {
    return fmt::format("{} could not be removed completely: close any program that uses a file in it.", path);
  }
  if (item.error == checked::hidden_entry_error()) {
    return fmt::format("{} could not be removed: something that the program cannot see stands {} (under Wine a link "
                       "that leads nowhere); remove that by hand.",
                       path, item.folder ? "in it" : "there");
  }
  if (item.error == platform::link_refused_error()) {
    return fmt::format("{} is a link or junction, which the tool neither follows nor can remove here; remove the link "
                       "itself (not what it leads to).",
                       path);
  }
  switch (io_reason(item.error)) {
    case IoReason::in_use:
      return item.folder ? fmt::format("{} could not be removed: another program holds it open (an Explorer window or "
                                       "a command prompt open in it counts); close that program.",
                                       path)
                         : fmt::format("{} could not be removed: {}; close that program.", path,
                                       io_reason_text(item.error, ""));
    case IoReason::access_denied:
      return item.folder ? fmt::format("{} could not be removed: {}; clear its read-only flag, close any program open "
                                       "in it and check its permissions.",
                                       path, io_reason_text(item.error, ""))
                         : fmt::format("{} could not be removed: {}; close any program that uses it and check its "
                                       "permissions.",
                                       path, io_reason_text(item.error, ""));
    case IoReason::disk_full:
    case IoReason::name_taken:
    case IoReason::other:
      break;
  }
  return fmt::format("{} could not be removed: {}.", path, io_reason_text(item.error, platform::io_error_text(item.error)));
}

// The tool's folders of built content hold the tool's own files: what a build writes that is
// left in them beyond the manifest (content of an install whose manifest was lost, a build cut
// short) goes too, through the checked operations, and the note says how much. A file of a kind
// no build writes is the user's and stays. Gives that note, if any.
std::optional<std::string> remove_unlisted_content(const std::filesystem::path& root, FileOps& ops,
                                                   std::vector<Stuck>& stuck) {
  std::size_t removed = 0;
  const std::filesystem::path content = content_folder(root);
  const std::string content_rel = manifest_relative_path(root, content);
  // A link in the content folder's place goes as a link, and nothing behind it is touched: the
  // note says so, and where it led, read before it goes.
  std::optional<std::string> link_note;
  if (platform::is_link(content)) {
    const auto target = link_target(content);
    link_note = target ? fmt::format("{}: a link to {}, removed as a link; nothing behind it was touched", content_rel,
                                     path_to_utf8(*target))
                       : fmt::format("{}: a link that led nowhere, removed", content_rel);
  }
  for (const std::filesystem::path& folder : {content, staging_folder(root)}) {
    if (!platform::entry_exists(folder) && !(folder == content && link_note)) continue;
    if (folder == content && !link_note) {
      // Only what a build writes goes; the user's files stay where they are.
      const ContentSweep sweep = sweep_built_content(root, ops);
      if (const auto& failed = sweep.failure) {
        add_stuck(stuck, {failed->path, failed->error, platform::is_folder(failed->path)});
      }
      removed += sweep.removed;
      continue;
    }
    if (auto cleared = remove_tree(folder, ops); !cleared) {
      add_stuck(stuck, {cleared.error().path, cleared.error().error, platform::is_folder(cleared.error().path)});
      if (folder == content) link_note.reset();
    } else if (folder == content) {
      removed += *cleared;
    }
  }
  if (link_note) return link_note;
  if (removed == 0) return std::nullopt;
  return fmt::format("{} file(s) in {} that no install manifest listed (content of an earlier install) removed",
                     removed, content_rel);
}

// A link left in the tool folder once a removal has done all it knows keeps the folder from
// going: it is named with what to do, and the removal is not done. (A file of the user's that
// the tool never writes stays; those in the backup and content folders are named in a note.)
void name_links_left(const std::filesystem::path& root, std::vector<Stuck>& stuck,
                     const std::filesystem::path& folder) {
  const auto entries = checked::list(root, folder);
  if (!entries) return;
  for (const std::filesystem::path& entry : *entries) {
    const auto kind = checked::kind_of(root, entry);
    if (!kind) continue;
    // Folders below are walked too (a link deep in the backup folder keeps it from going just
    // the same); a link is never followed.
    if (*kind == checked::EntryKind::folder) name_links_left(root, stuck, entry);
    if (*kind != checked::EntryKind::link) continue;
    add_stuck(stuck, {entry, {}, false,
                      fmt::format("{} stands in the tool's folder: remove the link itself (never what it leads to), "
                                  "then run --uninstall again.",
                                  named_link(entry))});
  }
}

void name_links_left(const std::filesystem::path& root, std::vector<Stuck>& stuck) {
  name_links_left(root, stuck, tool_folder(root));
}

// Empty folders below a folder of the tool's (left where a link, or files of the user's, were
// taken out of it) go, deepest first: they hold nothing of anyone's. A link is never entered.
void take_empty_folders_below(const std::filesystem::path& root, const std::filesystem::path& folder, FileOps& ops,
                              std::vector<Stuck>& stuck) {
  const auto entries = checked::list(root, folder);
  if (!entries) return;
  for (const std::filesystem::path& entry : *entries) {
    const auto kind = checked::kind_of(root, entry);
    if (!kind || *kind != checked::EntryKind::folder) continue;
    take_empty_folders_below(root, entry, ops, stuck);
    take_empty_folder(entry, ops, stuck);
  }
}

// Removes the backups whose original stands unchanged in the game (`copies`, by file name): the
// same bytes are in place, so nothing is lost. Each removal is noted.
void take_backup_copies(const std::filesystem::path& root, const std::vector<std::string>& copies, FileOps& ops,
                        std::vector<Stuck>& stuck, std::vector<std::string>& notes) {
  for (const std::string& name : copies) {
    const std::filesystem::path copy = backup_folder(root) / path_from_utf8(name);
    const std::size_t before = stuck.size();
    take_file(copy, ops, stuck);
    if (stuck.size() == before) {
      notes.push_back(fmt::format("{}: the same bytes stand in the game, so this copy was removed",
                                  manifest_relative_path(root, copy)));
    }
  }
}

// How far a removal that stopped short came.
enum class Reached { nothing_installed, manifest_kept, spindle_removed, unlisted_left };

// The message of a removal that stopped short: the entries the manifest keeps (`remedies`),
// the files and folders that could not be deleted, and whether the settings wait for the end.
std::string unfinished_message(const std::filesystem::path& root, Reached reached,
                               const std::vector<std::string>& remedies, const std::vector<Stuck>& stuck,
                               bool settings_wait) {
  std::vector<std::string> parts;
  switch (reached) {
    case Reached::manifest_kept:
      parts.push_back(fmt::format("The spindle was not removed completely. {} keeps what is left, so that a later "
                                  "--uninstall can finish:",
                                  path_to_utf8(manifest_path(root))));
      break;
    case Reached::spindle_removed:
      parts.emplace_back("The spindle was removed, but not all of the tool's files and folders could be deleted:");
      break;
    case Reached::nothing_installed:
      parts.emplace_back("Not all of the tool's files and folders could be deleted:");
      break;
    case Reached::unlisted_left:
      parts.emplace_back("The spindle was not removed completely.");
      break;
  }
  parts.insert(parts.end(), remedies.begin(), remedies.end());
  for (const Stuck& item : stuck) parts.push_back(stuck_sentence(item));
  if (!stuck.empty()) parts.emplace_back("Then run --uninstall again.");
  if (settings_wait) parts.emplace_back("Your settings stay until the uninstall has finished.");
  return fmt::format("{}", fmt::join(parts, " "));
}

// The original of `entry` where a link stands at its backup (or at the backup folder): the
// link may lead to the only copy of the original, which is read and never changed. Where the
// file it leads to is the original the install kept (its recorded digest), the original comes
// back into the game from it; the link itself goes where the system can remove it as a link.
// Otherwise nothing is changed, and the step names the link, where it leads and what keeps every
// original.
RestoreOutcome restore_through_link(const std::filesystem::path& root, const ManifestFile& entry,
                                    const EntryLook& look, const EntryRecord& record, const std::string* recorded,
                                    std::vector<std::string>& notes, FileOps& ops) {
  const std::string& rel = entry.path;
  const std::filesystem::path& file = look.file;
  const std::filesystem::path link = first_link_level(root, look.backup).value_or(look.backup);
  if (const auto bytes = original_behind_link(look.backup, recorded)) {
    // Where the link leads, for the messages.
    const std::string from = path_to_utf8(link_target(look.backup).value_or(look.backup));
    remove_leftover_temps(file, ops);
    if (const std::error_code ec = platform::write_file_replacing(file, *bytes, ops)) {
      return RestoreOutcome{fmt::format(
          "{}: its original waits in {}, where {} leads, but could not be put back: {}. Nothing else was changed; "
          "mend that, then run --uninstall again.",
          rel, from, path_to_utf8(link), io_reason_text(ec, platform::io_error_text(ec)))};
    }
    notes.push_back(fmt::format("{}: the file that was there before is back, read from {} (where {} leads)", rel,
                                from, path_to_utf8(link)));
    // A linked backup folder stays, and with it the entry (its step says so).
    if (link != look.backup) return RestoreOutcome{entry_left_step(root, entry, look, record)};
    if (!checked::remove(root, link, checked::Removal::link)) return RestoreOutcome{};
    // The link stays where the system cannot remove it as a link: the entry stays listed with its
    // original's digest until it is gone, so that no later removal passes the backup by.
    return RestoreOutcome{fmt::format(
        "{}: its original is back in the game, read from {}; {} stays: remove the link itself (never {}), then "
        "run --uninstall again.",
        rel, from, named_link(link), from)};
  }
  notes.push_back(fmt::format("{}: a link stands at its backup, the file was left in place", rel));
  return RestoreOutcome{entry_left_step(root, entry, look, record)};
}

// Where the original of `entry` comes back from its backup by one rename.
std::expected<RestoreOutcome, std::string> put_original_back(const ManifestFile& entry, const EntryLook& look,
                                                             const std::string* recorded,
                                                             std::vector<std::string>& notes, FileOps& ops,
                                                             const RestoreContext& context) {
  if (context.record_original && !recorded) {
    if (const auto kept = file_sha256_hex(look.backup)) {
      if (auto saved = context.record_original(entry.path, *kept); !saved) return std::unexpected(saved.error());
    }
  }
  // One rename puts the original over the spindle's file, so a failure never leaves the place
  // empty.
  if (const std::error_code ec = ops.rename_file(look.backup, look.file)) {
    return std::unexpected(describe_io_error("The original file could not be put back:", look.file, ec));
  }
  notes.push_back(fmt::format("{}: the file that was there before is back", entry.path));
  return RestoreOutcome{};
}

}  // namespace

std::expected<RestoreOutcome, std::string> restore_originals(const std::filesystem::path& root,
                                                             const ManifestFile& entry, std::vector<std::string>& notes,
                                                             FileOps& ops, const RestoreContext& context) {
  const std::string& rel = entry.path;
  const ManifestOwner owner = context.owner       ? *context.owner
                              : context.manifest ? manifest_owner(root, *context.manifest)
                                                 : ManifestOwner::earlier_version;
  const EntryRecord record{context.manifest, owner, context.spindle_digests};
  const auto looked = look_at_entry(root, entry, record, ops);
  if (!looked) {
    notes.push_back(looked.error());
    return RestoreOutcome{};
  }
  const EntryLook& look = *looked;
  const std::filesystem::path& file = look.file;
  const std::filesystem::path& backup = look.backup;
  // What the removal leaves of the entry, with its step: the same words its forecast gives.
  const auto left = [&] { return RestoreOutcome{entry_left_step(root, entry, look, record)}; };
  if (look.fate == EntryFate::link_on_path) {
    notes.push_back(fmt::format("{}: {}", rel, look.on_path.message()));
    return left();
  }
  if (look.fate == EntryFate::folder_in_place) {
    notes.push_back(fmt::format("{}: a folder, not a file of the spindle, left alone", rel));
    return left();
  }
  // A temporary file of ours beside the entry, left by a run that was cut short.
  remove_leftover_temps(file, ops);
  const std::string* recorded = context.manifest ? original_digest(*context.manifest, rel) : nullptr;
  switch (look.fate) {
    case EntryFate::original_in_place:
      // A backup of the same bytes is of no more use.
      if (look.backup_is_copy) (void)ops.remove_file(backup);
      notes.push_back(owner == ManifestOwner::this_game ? fmt::format("{}: the file that was there before is back", rel)
                                                        : fmt::format("{}: not the spindle's file, left in place", rel));
      return RestoreOutcome{};
    case EntryFate::other_unproven:
    case EntryFate::gone_unproven:
      return unproven_file_left(root, entry, file, backup, owner, context.manifest, notes);
    case EntryFate::changed_since:
      notes.push_back(entry.digest.empty()
                          ? fmt::format("{}: the install manifest holds no digest for it and it is not one of the "
                                        "spindle's files, left in place",
                                        rel)
                          : fmt::format("{}: changed by another program since the install, left in place", rel));
      if (entry.origin == FileOrigin::replaced && platform::is_file(backup)) {
        notes.push_back(fmt::format("{}: the file it once replaced stays in {}", rel, path_to_utf8(backup)));
      }
      return left();
    case EntryFate::backup_linked:
      return restore_through_link(root, entry, look, record, recorded, notes, ops);
    case EntryFate::backup_hidden:
      notes.push_back(fmt::format("{}: its backup is a link that leads nowhere, the file was left in place", rel));
      return left();
    case EntryFate::spindle_unproven:
      return unproven_over_spindle(root, entry, file, backup, owner, context.manifest, notes, ops);
    case EntryFate::nothing_to_restore:
      notes.push_back(fmt::format("{}: neither it nor its backup is there, nothing to put back", rel));
      return RestoreOutcome{};
    case EntryFate::backup_missing:
      notes.push_back(fmt::format("{}: its backup is missing, the file was left in place", rel));
      return left();
    case EntryFate::backup_changed:
      notes.push_back(fmt::format("{}: its backup is not the original the install kept, both left in place", rel));
      return left();
    case EntryFate::original_back:
      return put_original_back(entry, look, recorded, notes, ops, context);
    case EntryFate::taken_out:
      if (const std::error_code ec = ops.remove_file(file)) {
        return std::unexpected(describe_io_error("The file could not be removed:", file, ec));
      }
      notes.push_back(spindle_file_removed_note(rel, owner));
      return RestoreOutcome{};
    case EntryFate::link_on_path:
    case EntryFate::folder_in_place:
    case EntryFate::nothing_there:
      break;
  }
  return RestoreOutcome{};
}

std::expected<std::vector<std::string>, UninstallFailure> uninstall_from_game(const std::string& game_path,
                                                                              const UninstallOptions& options,
                                                                              FileOps& given_ops) {
  // The removal never reads the game's container: a game whose container is missing gets the
  // spindle removed all the same.
  const auto game = locate_game_folder_to_remove_from(path_from_utf8(game_path));
  if (!game) return std::unexpected(not_a_game_folder_message(game_path));
  const std::filesystem::path& root = game->root;
  GameOps game_ops(given_ops, root);
  FileOps& ops = game_ops.get();
  if (is_game_running(root)) return std::unexpected(std::nullopt);

  const std::filesystem::path tool = tool_folder(root);
  // Everything below is deleted by name in the tool folder; a link there would lead it elsewhere.
  if (const std::error_code ec = check_no_link_below(root, tool)) {
    if (const auto link = first_link_level(root, tool); link && ec == platform::link_refused_error()) {
      return std::unexpected(linked_folder_message(*link));
    }
    return std::unexpected(describe_io_error("The spindle's folder could not be removed:", tool, ec));
  }
  const auto loaded = load_install_manifest(root, ops);
  if (!loaded) return std::unexpected(loaded.error());
  const std::optional<InstallManifest>& manifest = *loaded;
  if (manifest) {
    if (auto moved = moved_game_refusal(root, *manifest)) return std::unexpected(std::move(*moved));
  }
  // Whose record the manifest is, told once before anything is taken out: the spindle's files
  // that tell it go on the way.
  const ManifestOwner owner = manifest ? manifest_owner(root, *manifest) : ManifestOwner::earlier_version;

  std::vector<std::string> notes;
  // A stop on the way ends the removal with the notes of what it had done.
  const auto stopped = [&](std::string message) {
    return std::unexpected(UninstallFailure(std::move(message), notes));
  };
  // The entries something of the tool's is left for, and what the user can do about each.
  std::vector<ManifestFile> left;
  std::vector<std::string> remedies;
  // The files and folders of the tool's that could not be deleted.
  std::vector<Stuck> stuck;
  // The spindle's files and originals that the manifest did not list, with the step to take.
  std::optional<std::string> unlisted;
  if (!manifest) {
    // Without the manifest the spindle's files and the originals cannot be told apart from the
    // game's: nothing is removed while any of them is there.
    const UnlistedSpindle found = find_unlisted_spindle(root, options.spindle_digests);
    if (auto message = unlisted_spindle_message(root, found)) return std::unexpected(std::move(*message));
    notes.push_back("nothing was installed by this tool");
    // A folder without the game's container or program is taken only where the spindle was
    // installed: without a manifest nothing there is touched.
    if (!locate_game_folder(root)) return notes;
    take_backup_copies(root, found.copies, ops, stuck, notes);
  } else {
    std::size_t removed = 0;
    // What the content's removal leaves, in the order met: links, and files deleted, which
    // count only while they are still there (asked once all are deleted, see `still_there`).
    std::vector<std::pair<Stuck, bool>> content_left;  // with whether it is a file deleted
    for (const std::string& rel : manifest->content) {
      const auto checked = content_entry_path(root, rel);
      if (!checked) {
        notes.push_back(checked.error());
        continue;
      }
      const std::filesystem::path& path = *checked;
      if (const std::error_code ec = check_no_link_below(root, path)) {
        notes.push_back(fmt::format("{}: {}", rel, ec.message()));
        // A link in the content folder is the tool's to clear: the removal is not done while it
        // stands there (nothing behind it is touched).
        // The link may be gone again by now (swapped back by another program): the entry stays
        // listed all the same, named by the link where it is still there.
        content_left.push_back({{first_link_level(root, path).value_or(path), ec, false}, false});
        continue;
      }
      if (!platform::entry_exists(path)) continue;
      if (platform::is_folder(path)) {
        notes.push_back(fmt::format("{}: a folder, not a content file, left alone", rel));
        continue;
      }
      if (const std::error_code ec = ops.remove_file(path)) {
        return stopped(describe_io_error("The content file could not be removed:", path, ec));
      }
      content_left.push_back({{path, std::make_error_code(std::errc::device_or_resource_busy), false}, true});
      ++removed;
    }
    std::vector<std::filesystem::path> deleted;
    for (const auto& [item, was_deleted] : content_left) {
      if (was_deleted) deleted.push_back(item.path);
    }
    const std::vector<bool> there = still_there(deleted);
    std::size_t next = 0;
    for (auto& [item, was_deleted] : content_left) {
      if (!was_deleted || there[next++]) add_stuck(stuck, std::move(item));
    }
    take_listed_folders(root, manifest->content_dirs, ops, stuck);
    if (auto cleared = remove_tree(staging_folder(root), ops); !cleared) {
      add_stuck(stuck, {cleared.error().path, cleared.error().error, platform::is_folder(cleared.error().path)});
    }
    notes.push_back(fmt::format("{} content file(s) removed", removed));

    // Each original's digest goes into the manifest before the original is put back.
    InstallManifest journal = *manifest;
    const RestoreContext context{&journal, options.spindle_digests,
                                 [&](const std::string& path, const std::string& digest) {
                                   set_original_digest(journal, path, digest);
                                   return write_install_manifest(journal, root, ops);
                                 },
                                 owner};
    for (const ManifestFile& entry : manifest->files) {
      if (const auto damaged = damaged_file_entry(*manifest, entry)) {
        notes.push_back(*damaged);
        if (auto remedy = damaged_entry_left(root, entry, *damaged, options.spindle_digests)) {
          left.push_back(entry);
          remedies.push_back(std::move(*remedy));
        }
        continue;
      }
      auto undone = restore_originals(root, entry, notes, ops, context);
      if (!undone) return stopped(std::move(undone.error()));
      if (undone->left) {
        left.push_back(entry);
        remedies.push_back(std::move(*undone->left));
      }
    }
    // What the manifest does not list is looked for on every run: a manifest cut short, or one
    // written by an install cut short while it took stock, lists less than is there.
    std::vector<std::string> listed;
    for (const ManifestFile& entry : left) listed.push_back(entry.path);
    const UnlistedSpindle beyond = beyond_listed(find_unlisted_spindle(root, options.spindle_digests), listed);
    take_backup_copies(root, beyond.copies, ops, stuck, notes);
    unlisted = unlisted_left_message(root, beyond);
    // Half-made backups of a run that was cut short.
    remove_files_with_extension(backup_folder(root), {"bs-tmp"}, ops, stuck);
    take_empty_folder(backup_folder(root), ops, stuck);
    // The folders the install made go while the manifest still names them, so a removal cut
    // short after this point leaves at most the tool folder, which the next one removes.
    take_listed_folders(root, manifest->dirs, ops, stuck);
    if (!left.empty()) {
      // The manifest keeps exactly what is left, with the digests of the originals still kept.
      InstallManifest rest;
      rest.version = manifest->version;
      rest.game = manifest->game;
      rest.game_id = manifest->game_id;
      keep_owner_evidence(root, owner, *manifest, rest);
      rest.files = left;
      rest.dirs = manifest->dirs;
      for (const OriginalDigest& original : journal.originals) {
        if (find_file_entry(rest, original.path)) rest.originals.push_back(original);
      }
      if (auto written = write_install_manifest(rest, root, ops); !written) return stopped(std::move(written.error()));
    } else if (stuck.empty()) {
      take_file(manifest_path(root), ops, stuck);
    }
    // Otherwise something of the tool's could not be deleted: the manifest (its journal as
    // written) stays, so that the next removal goes over every entry again and finishes.
  }

  if (platform::is_folder(tool)) {
    for (const std::string_view log : kSpindleLogs) take_file(tool / log, ops, stuck);
    remove_files_with_extension(tool, {"bs-tmp", "flag"}, ops, stuck);
  }
  // Test files of write probes that were killed before they could delete them (an elevated run
  // gets here without a probe of its own having cleared them).
  for (const std::filesystem::path& folder : {tool, game->system}) {
    for (const std::filesystem::path& probe : stale_write_probes(folder)) take_file(probe, ops, stuck);
  }

  // Only where nothing else stands in the way: a link refused above is named, never swept away in
  // the same run.
  if (stuck.empty()) {
    if (auto swept = remove_unlisted_content(root, ops, stuck)) notes.push_back(std::move(*swept));
  }

  // A link left anywhere in the tool folder keeps the removal from being done: it is named before
  // the settings could go.
  if (left.empty() && stuck.empty() && !unlisted && platform::is_folder(tool)) name_links_left(root, stuck);
  // The settings go only when everything else has gone: a removal that stops short keeps them
  // (and the link to the user's Double Agent in the per-user settings) for the run that finishes.
  const bool finished = left.empty() && stuck.empty() && !unlisted;
  const bool remove_settings = !options.keep_settings && finished;
  const SettingsRemoval settings = plan_settings_removal(root, manifest.has_value(), remove_settings, options);
  if (remove_settings) {
    for (const std::filesystem::path& file : settings.user) take_file(file, ops, stuck);
    if (stuck.empty() && !settings.user.empty()) take_empty_folder(*options.user_data_dir, ops, stuck);
    if (stuck.empty() && settings.spindle_was_here && !options.setup_result.empty()) {
      // The setup result is the user's, left by whichever run of the program wrote it last. One
      // that another run holds open at this moment is that run's own and no file of this game's.
      std::vector<Stuck> result;
      take_file(options.setup_result, ops, result);
      for (Stuck& item : result) {
        if (io_reason(item.error) != IoReason::in_use) add_stuck(stuck, std::move(item));
      }
    }
    if (stuck.empty()) {
      for (const std::filesystem::path& file : settings.game) take_file(file, ops, stuck);
    }
    if (stuck.empty() && settings.any) notes.emplace_back("settings removed");
    if (stuck.empty() && user_launcher_ini_stays(settings.other_copy, options.user_data_dir)) {
      notes.push_back(user_settings_stay_note(*options.user_data_dir));
    }
  } else if (options.keep_settings && finished && settings.any) {
    notes.emplace_back("settings kept");
  }

  if (manifest) take_listed_folders(root, manifest->dirs, ops, stuck);
  // An install cut short before its first manifest leaves these two empty and unlisted; a folder
  // of the user's in the tool folder is left empty once its files were moved out as named.
  if (!check_no_link_below(root, tool) && platform::is_folder(tool)) take_empty_folders_below(root, tool, ops, stuck);
  take_empty_folder(backup_folder(root), ops, stuck);
  take_empty_folder(tool, ops, stuck);
  if (auto users = users_files_note(users_files_in_tool_folders(root))) notes.push_back(std::move(*users));
  if (!left.empty() || !stuck.empty() || unlisted) {
    const Reached reached = !manifest                                    ? Reached::nothing_installed
                            : platform::entry_exists(manifest_path(root)) ? Reached::manifest_kept
                            : unlisted                                    ? Reached::unlisted_left
                                                                          : Reached::spindle_removed;
    if (unlisted) remedies.push_back(std::move(*unlisted));
    return stopped(unfinished_message(root, reached, remedies, stuck, !options.keep_settings && !finished));
  }
  return notes;
}

}  // namespace bs
