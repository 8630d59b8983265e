#include "spindel/removal_plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/game_paths.h"
#include "spindel/link_words.h"
#include "spindel/owner.h"
#include "spindel/path_room.h"
#include "spindel/tool_kinds.h"
#include "spindel/unlisted.h"
#include "text/utf8.h"

namespace bs {

namespace {

ContentFilePlan plan_content_file(const std::filesystem::path& root, const std::string& rel,
                                  const ContentRecord& record) {
  ContentFilePlan plan{.rel = rel};
  const auto checked = content_entry_path(root, rel);
  if (!checked) {
    plan.fate = ContentFate::damaged;
    plan.note = checked.error();
    return plan;
  }
  plan.path = *checked;
  if (const std::error_code ec = check_no_link_below(root, plan.path)) {
    // A link in the content folder is the tool's to clear: the removal is not done while it stands
    // there, and nothing behind it is touched.
    plan.fate = ContentFate::link_left;
    plan.link_error = ec;
    plan.path = first_link_level(root, plan.path).value_or(plan.path);
    plan.note = fmt::format("{}: {}", rel, ec.message());
  } else if (!platform::entry_exists(plan.path)) {
    plan.fate = ContentFate::missing;
  } else if (platform::is_folder(plan.path)) {
    plan.fate = ContentFate::folder_left;
    plan.note = fmt::format("{}: a folder, not a content file, left alone", rel);
  } else if (!record.proves(rel, plan.path)) {
    // Changed or put there since the build wrote it: the user's now, named with the user's files.
    plan.fate = ContentFate::not_proven;
  } else {
    plan.fate = ContentFate::removed;
  }
  return plan;
}

// Whether the entry's change takes the spindle's file away from its place (or writes the
// original over it).
bool file_goes(const EntryPlan& entry) {
  return entry.act == EntryAct::take_out || entry.act == EntryAct::put_original_back ||
         entry.act == EntryAct::read_through_link;
}

// Whether the entry's backup leaves the backup folder.
bool backup_goes(const EntryPlan& entry) {
  return entry.act == EntryAct::put_original_back || entry.act == EntryAct::drop_copy;
}

// What of the spindle the manifest does not account for once every entry's change is made: the
// spindle's files at places no entry takes them from or keeps listed, the backups no entry puts
// back or keeps.
UnlistedSpindle beyond_the_entries(const std::filesystem::path& root, const InstallManifest& manifest,
                                   const std::vector<EntryPlan>& entries, std::span<const std::string> spindle_digests) {
  std::vector<std::string> files;
  std::vector<std::string> backups;
  for (const EntryPlan& entry : entries) {
    const bool left = entry.left.has_value();
    if (left || file_goes(entry)) files.push_back(entry.entry.path);
    if (left || backup_goes(entry)) backups.push_back(entry.entry.path);
  }
  UnlistedSpindle found = find_unlisted_spindle(root, spindle_digests);
  set_apart_not_originals(found, manifest);
  UnlistedSpindle beyond = beyond_listed(found, backups);
  beyond.files = beyond_listed(found, files).files;
  beyond.not_originals = found.not_originals;
  return beyond;
}

// The links in the tool folder (below it too, never entered) that the removal leaves: all but
// those of the content and staging folders, which go as links with them, and those the entries
// name or take out.
void find_links_left(const std::filesystem::path& root, const std::filesystem::path& folder,
                     const std::vector<std::filesystem::path>& passed, std::vector<Stuck>& links) {
  const auto entries = checked::list(root, folder);
  if (!entries) return;
  for (const std::filesystem::path& entry : *entries) {
    if (std::ranges::find(passed, entry) != passed.end()) continue;
    const auto kind = checked::kind_of(root, entry);
    if (!kind) continue;
    if (*kind == checked::EntryKind::folder) find_links_left(root, entry, passed, links);
    if (*kind == checked::EntryKind::link) links.push_back(link_left_in_tool_folder(entry));
  }
}

std::vector<Stuck> links_left(const std::filesystem::path& root, const std::vector<EntryPlan>& entries) {
  std::vector<std::filesystem::path> passed = {content_folder(root), staging_folder(root)};
  for (const EntryPlan& entry : entries) {
    if (entry.look && entry.look->fate == EntryFate::backup_linked) {
      passed.push_back(first_link_level(root, entry.look->backup).value_or(entry.look->backup));
    }
  }
  std::vector<Stuck> links;
  if (platform::is_folder(tool_folder(root))) find_links_left(root, tool_folder(root), passed, links);
  return links;
}

// Of the links the removal meets as it takes content out (`met`), those the system cannot remove
// as links (Wine's Unix links): they stay, named as the removal names them. One that `named` holds
// already (a listed content file's) is not named again.
void add_links_that_stay(const std::vector<std::filesystem::path>& met, const std::vector<std::filesystem::path>& named,
                         std::vector<Stuck>& links) {
  for (const std::filesystem::path& link : met) {
    if (!platform::link_removable(link) && std::ranges::find(named, link) == named.end()) {
      links.push_back({link, platform::link_refused_error()});
    }
  }
}

// The links in the staging folder (or in its place) and below it: it is not walked for the
// user's files, since it is the tool's whole, and is mostly not there at all. A link is never
// entered.
void find_staging_links(const std::filesystem::path& root, const std::filesystem::path& folder,
                        std::vector<std::filesystem::path>& met) {
  const auto kind = checked::kind_of(root, folder);
  if (!kind) return;
  if (*kind == checked::EntryKind::link) met.push_back(folder);
  if (*kind != checked::EntryKind::folder) return;
  const auto entries = checked::list(root, folder);
  if (!entries) return;
  for (const std::filesystem::path& entry : *entries) find_staging_links(root, entry, met);
}

// The words for a manifest that records another game's install of which nothing stands here
// (a tool folder copied from that game, or a game copied whole whose originals the user put back):
// nothing here is the spindle's, so the folder goes with its record and this game's own files
// stay. Nothing where anything else holds.
std::optional<std::string> foreign_record_words(const RemovalPlan& plan) {
  if (!plan.manifest || (plan.owner != ManifestOwner::other_game && plan.owner != ManifestOwner::unproven)) {
    return std::nullopt;
  }
  const InstallManifest& manifest = *plan.manifest;
  if (manifest.game.empty() || same_entry(manifest.game, path_to_utf8(platform::full_path(plan.root).value_or(plan.root)))) return std::nullopt;
  const bool nothing_here = std::ranges::all_of(plan.entries, [](const EntryPlan& entry) {
    return !entry.left && (entry.act == EntryAct::none || entry.act == EntryAct::drop_copy);
  });
  if (!nothing_here) return std::nullopt;
  // The originals it kept stand in their places: also what a game moved or copied whole shows once
  // the user has copied its backups over the spindle's files, so nothing says where it came from.
  if (std::ranges::any_of(plan.entries, [](const EntryPlan& entry) { return entry.act == EntryAct::drop_copy; })) {
    return fmt::format(
        "{} records the install in {}: the originals it kept stand in their places here, so the folder goes, and this "
        "game's own files stay as they are.",
        path_to_utf8(tool_folder(plan.root)), manifest.game);
  }
  return fmt::format(
      "{} came from another game folder ({}) and records that game's install: nothing of it stands in this game, so "
      "the folder goes, and this game's own files stay as they are.",
      path_to_utf8(tool_folder(plan.root)), manifest.game);
}

// Plans what the removal does where a manifest is there.
void plan_listed(RemovalPlan& plan, const UninstallOptions& options, FileOps& ops) {
  const std::filesystem::path& root = plan.root;
  const InstallManifest& manifest = *plan.manifest;
  for (const std::string& rel : manifest.content) {
    plan.content.push_back(plan_content_file(root, rel, plan.content_record));
    if (plan.content.back().fate == ContentFate::removed) ++plan.content_removed;
  }
  // Whose record the manifest is, told once before anything is taken out: the spindle's files
  // that tell it go on the way.
  plan.owner = manifest_owner(root, manifest);
  const EntryRecord record{&manifest, plan.owner, options.spindle_digests};
  for (const ManifestFile& entry : manifest.files) {
    if (const auto damaged = damaged_file_entry(manifest, entry)) {
      plan.entries.push_back(plan_damaged_entry(root, entry, *damaged, options.spindle_digests));
    } else {
      plan.entries.push_back(plan_entry(root, entry, record, ops));
    }
  }
  // What the manifest does not list is looked for on every run: a manifest cut short, or one
  // written by an install cut short while it took stock, lists less than is there.
  const UnlistedSpindle beyond = beyond_the_entries(root, manifest, plan.entries, options.spindle_digests);
  plan.copies = beyond.copies;
  plan.spindle_copies = beyond.spindle_copies;
  plan.unlisted = unlisted_left_message(root, beyond);
  plan.foreign_record = foreign_record_words(plan);
}

// What the tool's folders hold that is not the tool's, as the removal leaves them: the listed
// content files it deletes are no stray files, whatever their names (a build of another container).
ToolFolderStrays strays_the_removal_leaves(const RemovalPlan& plan) {
  ToolFolderStrays strays = users_files_in_tool_folders(plan.root, plan.content_record);
  // One set of what goes and one pass over each list: thousands of content files against
  // thousands of strays (all of them, where the container cannot be read) stay linear.
  std::unordered_set<std::string> deleted;
  for (const ContentFilePlan& content : plan.content) {
    if (content.fate == ContentFate::removed) deleted.insert(entry_key(manifest_relative_path(plan.root, content.path)));
  }
  if (deleted.empty()) return strays;
  const auto goes = [&](const std::string& stray) { return deleted.contains(entry_key(stray)); };
  std::erase_if(strays.users, goes);
  std::erase_if(strays.untold, goes);
  std::erase_if(strays.changed, goes);
  std::erase_if(strays.unrecorded, goes);
  return strays;
}

}  // namespace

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

RemovalPlan plan_removal(const std::string& game_path, const UninstallOptions& options, FileOps& given_ops) {
  RemovalPlan plan;
  plan.keep_settings = options.keep_settings;
  // The removal never reads the game's container: a game whose container is missing gets the
  // spindle removed all the same.
  const std::filesystem::path given = path_from_utf8(game_path);
  const auto game = locate_game_folder_to_remove_from(given);
  if (!game) {
    plan.refusal = not_a_game_folder_message(given);
    return plan;
  }
  plan.root = game->root;
  plan.system = game->system;
  const std::filesystem::path& root = plan.root;
  GameOps game_ops(given_ops, root);
  FileOps& ops = game_ops.get();
  if (is_game_running(root)) {
    plan.refusal.emplace(std::nullopt);
    return plan;
  }
  const std::filesystem::path tool = tool_folder(root);
  // Everything is deleted by name in the tool folder; a link there would lead it elsewhere.
  if (const std::error_code ec = check_no_link_below(root, tool)) {
    const auto link = first_link_level(root, tool);
    plan.refusal = link && ec == platform::link_refused_error()
                       ? linked_folder_message(*link)
                       : describe_io_error("The spindle's folder could not be removed:", tool, ec);
    return plan;
  }
  auto loaded = load_install_manifest(root, ops);
  if (!loaded) {
    plan.refusal = std::move(loaded.error());
    return plan;
  }
  plan.manifest = std::move(*loaded);
  plan.content_record = ContentRecord(plan.manifest ? &*plan.manifest : nullptr);
  if (plan.manifest) {
    if (auto moved = moved_game_refusal(root, *plan.manifest)) {
      plan.refusal = std::move(*moved);
      return plan;
    }
  }
  plan.missing_game_file = missing_game_file_note(*game);
  if (plan.manifest) {
    plan_listed(plan, options, ops);
  } else {
    // Without the manifest the spindle's files and the originals cannot be told apart from the
    // game's: nothing is removed while any of them is there.
    const UnlistedSpindle found = find_unlisted_spindle(root, options.spindle_digests);
    if (auto message = unlisted_spindle_message(root, found)) {
      plan.refusal = std::move(*message);
      return plan;
    }
    // A folder the game was uninstalled from, where a removal cut short once its manifest went left
    // the tool's folder with no original in it: the rest of the tool goes, as that removal's would
    // have.
    plan.finishes_cut_short = only_tool_folder_left(*game);
    plan.nothing_installed = !plan.finishes_cut_short;
    // A folder without the game's container or program is taken only where the spindle was
    // installed: without a manifest nothing there is touched.
    if (!locate_game_folder(root) && !plan.finishes_cut_short) {
      plan.touches_nothing = true;
      plan.finishes = true;
      // Its settings stay too; the plan knows them to say so.
      plan.settings = plan_settings_removal(root, false, false, options);
      return plan;
    }
    plan.copies = found.copies;
    plan.spindle_copies = found.spindle_copies;
  }
  plan.links = links_left(root, plan.entries);
  std::vector<std::filesystem::path> named;
  for (const ContentFilePlan& content : plan.content) {
    if (content.fate == ContentFate::link_left) named.push_back(content.path);
  }
  // The one walk of the content folder finds the user's files and the links the removal meets.
  ToolFolderStrays strays = strays_the_removal_leaves(plan);
  find_staging_links(root, staging_folder(root), strays.content_links);
  add_links_that_stay(strays.content_links, named, plan.links);
  plan.users_files = users_files_note(strays);
  plan.finishes = entries_left(plan).empty() && !plan.unlisted && plan.links.empty() &&
                  std::ranges::none_of(plan.content, [](const ContentFilePlan& content) {
                    return content.fate == ContentFate::link_left;
                  });
  plan.settings = plan_settings_removal(root, plan.manifest.has_value(), !options.keep_settings && plan.finishes,
                                        options);
  // A per-user launcher.ini that is a link would be the last thing to go: the removal stops there,
  // as it does at a link in the tool folder, and says so from the start.
  if (!options.keep_settings && plan.finishes) {
    if (auto link = user_settings_link_left(plan.settings)) {
      plan.links.push_back(std::move(*link));
      plan.finishes = false;
    }
  }
  return plan;
}

std::vector<ManifestFile> entries_left(const RemovalPlan& plan) {
  std::vector<ManifestFile> left;
  for (const EntryPlan& entry : plan.entries) {
    if (entry.left) left.push_back(entry.entry);
  }
  return left;
}

std::vector<std::string> left_words(const RemovalPlan& plan) {
  std::vector<std::string> words;
  for (const EntryPlan& entry : plan.entries) {
    if (entry.left) words.push_back(*entry.left);
  }
  if (plan.unlisted) words.push_back(*plan.unlisted);
  for (const ContentFilePlan& content : plan.content) {
    if (content.fate == ContentFate::link_left) words.push_back(stuck_sentence({content.path, content.link_error}));
  }
  for (const Stuck& link : plan.links) words.push_back(stuck_sentence(link));
  return words;
}

std::vector<std::string> stays_words(const RemovalPlan& plan) {
  std::vector<std::string> words;
  for (const EntryPlan& entry : plan.entries) {
    if (entry.left || !entry.look || entry.look->fate != EntryFate::changed_since) continue;
    words.insert(words.end(), entry.notes.begin(), entry.notes.end());
  }
  if (plan.users_files) words.push_back(*plan.users_files);
  return words;
}

std::string cut_short_removal_note(const std::filesystem::path& root) {
  return fmt::format("{}: what a removal that was cut short left of the tool's folder here is taken out now",
                     path_to_utf8(tool_folder(root)));
}

std::vector<std::string> lost_words(const RemovalPlan& plan) {
  std::vector<std::string> words;
  for (const EntryPlan& entry : plan.entries) {
    if (!entry.look) continue;
    const EntryFate fate = entry.look->fate;
    if (fate != EntryFate::backup_missing && fate != EntryFate::backup_spindles && fate != EntryFate::backup_changed) {
      continue;
    }
    words.insert(words.end(), entry.notes.begin(), entry.notes.end());
  }
  return words;
}

std::string copy_removed_note(const std::filesystem::path& root, const std::string& name) {
  return fmt::format("{}: the same bytes stand in the game, so this copy was removed",
                     manifest_relative_path(root, backup_folder(root) / path_from_utf8(name)));
}

std::string spindle_copy_removed_note(const std::filesystem::path& root, const std::string& name) {
  return fmt::format("{}, removed", spindle_copy_words(root, name));
}

std::vector<std::string> goes_words(const RemovalPlan& plan) {
  std::vector<std::string> words;
  if (plan.touches_nothing) return words;
  for (const std::string& name : plan.spindle_copies) {
    words.push_back(fmt::format("{}; --uninstall removes it", spindle_copy_words(plan.root, name)));
  }
  return words;
}

bool kept_settings_there(const RemovalPlan& plan) {
  return plan.settings.game_there || (plan.settings.user && plan.manifest);
}

std::vector<std::string> foreseen_notes(const RemovalPlan& plan) {
  std::vector<std::string> notes;
  const auto add = [&](const std::vector<std::string>& more) { notes.insert(notes.end(), more.begin(), more.end()); };
  if (!plan.manifest) {
    notes.push_back(plan.finishes_cut_short ? cut_short_removal_note(plan.root)
                                            : std::string("nothing was installed by this tool"));
  } else {
    for (const ContentFilePlan& content : plan.content) {
      if (content.note) notes.push_back(*content.note);
    }
    if (plan.content_removed != 0) notes.push_back(fmt::format("{} content file(s) removed", plan.content_removed));
    for (const EntryPlan& entry : plan.entries) add(entry.notes);
    if (plan.foreign_record) notes.push_back(*plan.foreign_record);
  }
  if (!plan.touches_nothing) {
    for (const std::string& name : plan.copies) notes.push_back(copy_removed_note(plan.root, name));
    for (const std::string& name : plan.spindle_copies) notes.push_back(spindle_copy_removed_note(plan.root, name));
    if (plan.finishes && !plan.keep_settings) {
      if (settings_to_remove(plan.settings)) notes.emplace_back("settings removed");
      if (auto stays = user_settings_stay_note(plan.settings)) notes.push_back(std::move(*stays));
    } else if (plan.finishes && kept_settings_there(plan)) {
      notes.emplace_back("settings kept");
    }
    if (plan.users_files) notes.push_back(*plan.users_files);
  } else if (settings_to_remove(plan.settings)) {
    notes.emplace_back("settings kept");
  }
  if (plan.missing_game_file) notes.push_back(*plan.missing_game_file);
  return notes;
}

}  // namespace bs
