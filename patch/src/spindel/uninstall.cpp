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
#include "spindel/game_paths.h"
#include "spindel/link_words.h"
#include "spindel/owner.h"
#include "spindel/path_room.h"
#include "spindel/removal_left.h"
#include "spindel/removal_plan.h"
#include "spindel/settings_removal.h"
#include "spindel/spindle_files.h"
#include "spindel/tool_kinds.h"
#include "spindel/unlisted.h"
#include "text/utf8.h"

namespace bs {

namespace {

// The extension after the last ".", for a name that does not start with it.
std::string_view extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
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


namespace {

// What of the tool's is left in its folders of built content beyond what the manifest lists (the
// temporary files of a build cut short, links) goes too, through the checked operations, and the
// note says how much. Every file there that no record of the tool's names with its bytes is the
// user's and stays, whatever its name (content of an install whose manifest was lost among them:
// nothing proves it the tool's). Gives that note, if any.
std::optional<std::string> remove_unlisted_content(const std::filesystem::path& root, const ContentRecord& record,
                                                   FileOps& ops, std::vector<Stuck>& stuck) {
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
      const ContentSweep sweep = sweep_built_content(root, record, ops);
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
  return fmt::format("{} file(s) of the tool's in {} that no install manifest listed (temporary files, links) removed",
                     removed, content_rel);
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
// same bytes are in place, so nothing is lost. Each removal is noted. One whose place changed
// since the plan looked stays, named.
void take_backup_copies(const std::filesystem::path& root, const std::vector<std::string>& copies, FileOps& ops,
                        std::vector<Stuck>& stuck, std::vector<std::string>& notes) {
  if (copies.empty()) return;
  const std::vector<std::string> in_place = find_unlisted_spindle(root, {}).copies;
  for (const std::string& name : copies) {
    const std::filesystem::path copy = backup_folder(root) / path_from_utf8(name);
    if (std::ranges::find(in_place, name) == in_place.end()) {
      add_stuck(stuck, {copy, {}, false,
                        fmt::format("{}: the file at its place in the game changed while the removal ran, so this "
                                    "backup stays.",
                                    path_to_utf8(copy))});
      continue;
    }
    const std::size_t before = stuck.size();
    take_file(copy, ops, stuck);
    if (stuck.size() == before) notes.push_back(copy_removed_note(root, name));
  }
}

// Removes the backups that hold the spindle's own bytes (`copies`, by file name): no originals, so
// nothing is lost. Each removal is noted; one whose bytes changed since the plan looked stays,
// named.
void take_spindle_copies(const std::filesystem::path& root, const std::vector<std::string>& copies,
                         std::span<const std::string> spindle_digests, FileOps& ops, std::vector<Stuck>& stuck,
                         std::vector<std::string>& notes) {
  for (const std::string& name : copies) {
    const std::filesystem::path copy = backup_folder(root) / path_from_utf8(name);
    const auto digest = file_sha256_hex(copy);
    if (!digest || std::ranges::find(spindle_digests, *digest) == spindle_digests.end()) {
      add_stuck(stuck, {copy, {}, false,
                        fmt::format("{}: the file changed while the removal ran, so it stays.", path_to_utf8(copy))});
      continue;
    }
    const std::size_t before = stuck.size();
    take_file(copy, ops, stuck);
    if (stuck.size() == before) notes.push_back(spindle_copy_removed_note(root, name));
  }
}

// One run that carries out a removal's plan: what it has said, what it leaves and why.
class RemovalRun {
 public:
  RemovalRun(const RemovalPlan& plan, const UninstallOptions& options, FileOps& ops)
      : plan_(plan), options_(options), root_(plan.root), ops_(ops) {}

  std::expected<std::vector<std::string>, UninstallFailure> run();

 private:
  // What the manifest lists, in its order: the content, each entry, then the record closed.
  std::expected<void, std::string> take_listed();
  std::expected<void, std::string> take_content();
  std::expected<void, std::string> undo_entries();
  std::expected<void, std::string> close_record();
  void clean_tool_folder();
  void take_settings(bool finished);
  void take_folders();
  std::unexpected<UninstallFailure> stopped(std::string message, bool met);
  // The notes where nothing of the tool's is left; else the failure naming what is left, with
  // the steps for it.
  std::expected<std::vector<std::string>, UninstallFailure> answer(bool finished);
  // Whether the stuck items are all foreseen by the plan.
  bool all_foreseen() const;

  const RemovalPlan& plan_;
  const UninstallOptions& options_;
  const std::filesystem::path& root_;
  FileOps& ops_;
  std::vector<std::string> notes_;
  // The entries something of the tool's is left for, and what the user can do about each.
  std::vector<ManifestFile> left_;
  std::vector<std::string> remedies_;
  // The files and folders of the tool's that could not be deleted.
  std::vector<Stuck> stuck_;
  bool met_ = false;
  // The manifest with the digest of each original recorded before it is put back.
  InstallManifest journal_;
};

std::unexpected<UninstallFailure> RemovalRun::stopped(std::string message, bool met) {
  UninstallFailure failure(std::move(message), notes_);
  failure.met = met;
  return std::unexpected(std::move(failure));
}

bool RemovalRun::all_foreseen() const {
  return std::ranges::all_of(stuck_, [&](const Stuck& item) {
    const bool content_link = std::ranges::any_of(plan_.content, [&](const ContentFilePlan& content) {
      return content.fate == ContentFate::link_left && content.path == item.path;
    });
    return content_link || std::ranges::any_of(plan_.links, [&](const Stuck& link) { return link.path == item.path; });
  });
}

std::expected<void, std::string> RemovalRun::take_content() {
  // What the content's removal leaves, in the order met: links, and files deleted, which count
  // only while they are still there (asked once all are deleted, see `still_there`).
  std::vector<std::pair<Stuck, bool>> content_left;  // with whether it is a file deleted
  for (const ContentFilePlan& content : plan_.content) {
    if (content.note) notes_.push_back(*content.note);
    if (content.fate == ContentFate::link_left) content_left.push_back({{content.path, content.link_error}, false});
    if (content.fate != ContentFate::removed) continue;
    if (const std::error_code ec = ops_.remove_file(content.path)) {
      return std::unexpected(removal_change_failed("The content file could not be removed:", content.path, ec));
    }
    content_left.push_back({{content.path, std::make_error_code(std::errc::device_or_resource_busy)}, true});
  }
  std::vector<std::filesystem::path> deleted;
  for (const auto& [item, was_deleted] : content_left) {
    if (was_deleted) deleted.push_back(item.path);
  }
  const std::vector<bool> there = still_there(deleted);
  std::size_t next = 0;
  for (auto& [item, was_deleted] : content_left) {
    if (!was_deleted || there[next++]) add_stuck(stuck_, std::move(item));
  }
  take_listed_folders(root_, plan_.manifest->content_dirs, ops_, stuck_);
  if (auto cleared = remove_tree(staging_folder(root_), ops_); !cleared) {
    add_stuck(stuck_, {cleared.error().path, cleared.error().error, platform::is_folder(cleared.error().path)});
  }
  // Where no content file was taken out, the removal says nothing of content.
  if (plan_.content_removed != 0) notes_.push_back(fmt::format("{} content file(s) removed", plan_.content_removed));
  return {};
}

std::expected<void, std::string> RemovalRun::undo_entries() {
  // Each original's digest goes into the manifest before the original is put back.
  journal_ = *plan_.manifest;
  const RestoreContext context{&journal_, options_.spindle_digests,
                               [&](const std::string& path, const std::string& digest) {
                                 set_original_digest(journal_, path, digest);
                                 return write_install_manifest(journal_, root_, ops_);
                               },
                               plan_.owner};
  for (const EntryPlan& entry : plan_.entries) {
    auto undone = carry_out_entry(root_, entry, notes_, ops_, context);
    if (!undone) return std::unexpected(std::move(undone.error()));
    if (!undone->left) continue;
    left_.push_back(entry.entry);
    remedies_.push_back(std::move(*undone->left));
    met_ = met_ || undone->met;
  }
  if (plan_.foreign_record) notes_.push_back(*plan_.foreign_record);
  return {};
}

std::expected<void, std::string> RemovalRun::close_record() {
  take_backup_copies(root_, plan_.copies, ops_, stuck_, notes_);
  take_spindle_copies(root_, plan_.spindle_copies, options_.spindle_digests, ops_, stuck_, notes_);
  // Half-made backups of a run that was cut short.
  remove_files_with_extension(backup_folder(root_), {"bs-tmp"}, ops_, stuck_);
  take_empty_folder(backup_folder(root_), ops_, stuck_);
  // The folders the install made go while the manifest still names them, so a removal cut short
  // after this point leaves at most the tool folder, which the next one removes.
  take_listed_folders(root_, plan_.manifest->dirs, ops_, stuck_);
  // With nothing left listed the manifest goes last of all (`run`).
  if (left_.empty()) return {};
  // The manifest keeps exactly what is left, with the digests of the originals still kept.
  const InstallManifest& manifest = *plan_.manifest;
  InstallManifest rest;
  rest.version = manifest.version;
  rest.game = manifest.game;
  rest.game_id = manifest.game_id;
  rest.created_proven = manifest.created_proven;
  keep_owner_evidence(root_, plan_.owner, manifest, rest);
  rest.files = left_;
  rest.dirs = manifest.dirs;
  for (const OriginalDigest& original : journal_.originals) {
    if (find_file_entry(rest, original.path)) rest.originals.push_back(original);
  }
  for (const OriginalLook& original : journal_.original_looks) {
    if (find_file_entry(rest, original.path)) rest.original_looks.push_back(original);
  }
  for (const OriginalProgram& original : journal_.original_programs) {
    if (find_file_entry(rest, original.path)) rest.original_programs.push_back(original);
  }
  return write_install_manifest(rest, root_, ops_);
}

void RemovalRun::clean_tool_folder() {
  const std::filesystem::path tool = tool_folder(root_);
  if (platform::is_folder(tool)) {
    for (const std::string_view log : kSpindleLogs) take_file(tool / log, ops_, stuck_);
    remove_files_with_extension(tool, {"bs-tmp", "flag"}, ops_, stuck_);
  }
  // Test files of write probes that were killed before they could delete them (an elevated run
  // gets here without a probe of its own having cleared them).
  for (const std::filesystem::path& folder : {tool, plan_.system}) {
    for (const std::filesystem::path& probe : stale_write_probes(folder)) take_file(probe, ops_, stuck_);
  }
  // Only where nothing else stands in the way: a link refused above is named, never swept away in
  // the same run.
  if (stuck_.empty()) {
    if (auto swept = remove_unlisted_content(root_, plan_.content_record, ops_, stuck_)) {
      notes_.push_back(std::move(*swept));
    }
  }
  // The links the plan found in the tool folder keep the removal from being done; one already met
  // on the way is named as the plan names it.
  for (const Stuck& link : plan_.links) {
    const auto met = std::ranges::find_if(stuck_, [&](const Stuck& item) { return item.path == link.path; });
    if (met == stuck_.end()) {
      stuck_.push_back(link);
    } else {
      *met = link;
    }
  }
}

// The settings go only when everything else has gone: a removal that stops short keeps them (and
// the link to the user's Double Agent in the per-user settings) for the run that finishes. The
// game's own go first; the per-user launcher.ini only once they are gone, then the setup result.
// The manifest, the record that the spindle was here, goes after them (`run`): while any of them
// stays, the next run finds it and takes them along as this one would have.
void RemovalRun::take_settings(bool finished) {
  const SettingsPlan& settings = plan_.settings;
  if (options_.keep_settings || !finished) {
    if (options_.keep_settings && finished && kept_settings_there(plan_)) notes_.emplace_back("settings kept");
    return;
  }
  for (const std::filesystem::path& file : settings.game) take_file(file, ops_, stuck_);
  if (stuck_.empty() && settings.user_fate == UserSettingsFate::goes) {
    take_file(*settings.user, ops_, stuck_);
    if (stuck_.empty()) take_empty_folder(settings.user->parent_path(), ops_, stuck_);
  }
  if (stuck_.empty() && settings.result_goes && !options_.setup_result.empty()) {
    // The setup result is the user's, left by whichever run of the program wrote it last. One
    // that another run holds open at this moment is that run's own and no file of this game's.
    std::vector<Stuck> result;
    take_file(options_.setup_result, ops_, result);
    for (Stuck& item : result) {
      if (io_reason(item.error) != IoReason::in_use) add_stuck(stuck_, std::move(item));
    }
  }
  if (!stuck_.empty()) return;
  if (settings_to_remove(settings)) notes_.emplace_back("settings removed");
  if (auto stays = user_settings_stay_note(settings)) notes_.push_back(std::move(*stays));
}

void RemovalRun::take_folders() {
  if (plan_.manifest) take_listed_folders(root_, plan_.manifest->dirs, ops_, stuck_);
  // An install cut short before its first manifest leaves these two empty and unlisted; a folder
  // of the user's in the tool folder is left empty once its files were moved out as named.
  if (!check_no_link_below(root_, tool_folder(root_)) && platform::is_folder(tool_folder(root_))) {
    take_empty_folders_below(root_, tool_folder(root_), ops_, stuck_);
  }
  take_empty_folder(backup_folder(root_), ops_, stuck_);
  take_empty_folder(tool_folder(root_), ops_, stuck_);
}

std::expected<std::vector<std::string>, UninstallFailure> RemovalRun::run() {
  if (!plan_.manifest) {
    notes_.push_back(plan_.finishes_cut_short ? cut_short_removal_note(root_)
                                              : std::string("nothing was installed by this tool"));
    if (plan_.touches_nothing) {
      if (settings_to_remove(plan_.settings)) notes_.emplace_back("settings kept");
      if (plan_.missing_game_file) notes_.push_back(*plan_.missing_game_file);
      return notes_;
    }
    take_backup_copies(root_, plan_.copies, ops_, stuck_, notes_);
    take_spindle_copies(root_, plan_.spindle_copies, options_.spindle_digests, ops_, stuck_, notes_);
  } else if (auto taken = take_listed(); !taken) {
    return stopped(std::move(taken.error()), true);
  }
  clean_tool_folder();
  const bool finished = left_.empty() && stuck_.empty() && !plan_.unlisted;
  take_settings(finished);
  // The manifest is the record that the spindle was here: it goes only once everything else of
  // the tool's has gone, the settings too. A removal that stops short keeps it (its journal as
  // written), so that the next one goes over every entry again, finishes, and takes the settings
  // along as this one would have.
  if (plan_.manifest && finished && stuck_.empty()) take_file(manifest_path(root_), ops_, stuck_);
  take_folders();
  if (plan_.users_files) notes_.push_back(*plan_.users_files);
  if (plan_.missing_game_file) notes_.push_back(*plan_.missing_game_file);
  return answer(finished);
}

std::expected<void, std::string> RemovalRun::take_listed() {
  if (auto taken = take_content(); !taken) return taken;
  if (auto undone = undo_entries(); !undone) return undone;
  return close_record();
}

std::expected<std::vector<std::string>, UninstallFailure> RemovalRun::answer(bool finished) {
  if (left_.empty() && stuck_.empty() && !plan_.unlisted) return notes_;
  const Reached reached = !plan_.manifest                              ? Reached::nothing_installed
                          : platform::entry_exists(manifest_path(root_)) ? Reached::manifest_kept
                          : plan_.unlisted                               ? Reached::unlisted_left
                                                                         : Reached::spindle_removed;
  if (plan_.unlisted) remedies_.push_back(*plan_.unlisted);
  return stopped(unfinished_message(root_, reached, remedies_, stuck_, !options_.keep_settings && !finished),
                 met_ || !all_foreseen());
}

}  // namespace

std::expected<std::vector<std::string>, UninstallFailure> carry_out_removal(const RemovalPlan& plan,
                                                                            const UninstallOptions& options,
                                                                            FileOps& ops) {
  return RemovalRun(plan, options, ops).run();
}

std::expected<std::vector<std::string>, UninstallFailure> uninstall_from_game(const std::string& game_path,
                                                                              const UninstallOptions& options,
                                                                              FileOps& given_ops) {
  const RemovalPlan plan = plan_removal(game_path, options, given_ops);
  if (plan.refusal) return std::unexpected(UninstallFailure(*plan.refusal));
  GameOps game_ops(given_ops, plan.root);
  return carry_out_removal(plan, options, game_ops.get());
}

}  // namespace bs
