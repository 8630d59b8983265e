#include "spindel/entry_removal.h"

#include <fmt/format.h>

#include "fileio/checked_entry.h"
#include "fileio/io_reason.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/game_paths.h"
#include "spindel/link_words.h"
#include "spindel/lost_backup.h"
#include "spindel/owner.h"
#include "spindel/removal_left.h"
#include "spindel/unproven_restore.h"
#include "text/utf8.h"

namespace bs {

namespace {

const std::string* recorded_original(const InstallManifest* manifest, const std::string& rel) {
  return manifest ? original_digest(*manifest, rel) : nullptr;
}

// Where a link stands at the backup (or at the backup folder): the link may lead to the only copy
// of the original, which is read and never changed. Where what it leads to is the original the
// install kept (its recorded digest), the original comes back into the game from it and the link
// itself goes (a linked backup folder stays, with its step); otherwise nothing is changed, and the
// step names the link, where it leads and what keeps every original.
void plan_linked_backup(const std::filesystem::path& root, const EntryRecord& record, EntryPlan& plan) {
  const EntryLook& look = *plan.look;
  const std::string& rel = plan.entry.path;
  if (!original_behind_link(look.backup, recorded_original(record.manifest, rel))) {
    plan.notes.push_back(fmt::format("{}: a link stands at its backup, the file was left in place", rel));
    plan.left = entry_left_step(root, plan.entry, look, record);
    return;
  }
  const std::filesystem::path link = first_link_level(root, look.backup).value_or(look.backup);
  const std::string from = path_to_utf8(link_target(look.backup).value_or(look.backup));
  plan.act = EntryAct::read_through_link;
  plan.notes.push_back(fmt::format("{}: the file that was there before is back, read from {} (where {} leads)", rel,
                                   from, path_to_utf8(link)));
  if (link != look.backup) plan.left = entry_left_step(root, plan.entry, look, record);
}

// The original comes back through the link at its backup; the link goes where the system removes
// it as a link. What the system refuses at that moment leaves the entry with its step.
RestoreOutcome read_through_link(const std::filesystem::path& root, const EntryPlan& plan,
                                 std::vector<std::string>& notes, FileOps& ops, const RestoreContext& context) {
  const EntryLook& look = *plan.look;
  const std::string& rel = plan.entry.path;
  const std::filesystem::path link = first_link_level(root, look.backup).value_or(look.backup);
  const std::string from = path_to_utf8(link_target(look.backup).value_or(look.backup));
  const auto bytes = original_behind_link(look.backup, recorded_original(context.manifest, rel));
  if (!bytes) {
    // What the link leads to changed since the plan looked: nothing is changed.
    const EntryRecord record{context.manifest, context.owner.value_or(ManifestOwner::earlier_version),
                             context.spindle_digests};
    return RestoreOutcome{entry_left_step(root, plan.entry, look, record)
                              .value_or(fmt::format("{}: what {} leads to changed while the removal ran; run "
                                                    "--uninstall again.",
                                                    rel, path_to_utf8(link))),
                          true};
  }
  if (const std::error_code ec = platform::write_file_replacing(look.file, *bytes, ops)) {
    return RestoreOutcome{fmt::format("{}: its original waits in {}, where {} leads, but could not be put back: {}. "
                                      "Nothing else was changed; mend that, then run --uninstall again.",
                                      rel, from, path_to_utf8(link), io_reason_text(ec, platform::io_error_text(ec))),
                          true};
  }
  notes.insert(notes.end(), plan.notes.begin(), plan.notes.end());
  if (plan.left) return RestoreOutcome{plan.left};
  if (!checked::remove(root, link, checked::Removal::link)) return RestoreOutcome{};
  // The link stays where the system cannot remove it as a link: the entry stays listed with its
  // original's digest until it is gone, so that no later removal passes the backup by.
  return RestoreOutcome{fmt::format("{}: its original is back in the game, read from {}; {} stays: remove the link "
                                    "itself (never {}), then run --uninstall again.",
                                    rel, from, named_link(link), from),
                        true};
}

}  // namespace

EntryPlan plan_entry(const std::filesystem::path& root, const ManifestFile& entry, const EntryRecord& record,
                     FileOps& ops) {
  EntryPlan plan{.entry = entry};
  const std::string& rel = entry.path;
  const auto looked = look_at_entry(root, entry, record, ops);
  if (!looked) {
    plan.notes.push_back(looked.error());
    return plan;
  }
  plan.look = *looked;
  const EntryLook& look = *plan.look;
  // What the removal leaves of the entry, with its step: the same words wherever it is told.
  const auto left = [&] { plan.left = entry_left_step(root, entry, look, record); };
  if (look.fate == EntryFate::link_on_path) {
    plan.notes.push_back(fmt::format("{}: {}", rel, look.on_path.message()));
    left();
    return plan;
  }
  if (look.fate == EntryFate::folder_in_place) {
    plan.notes.push_back(fmt::format("{}: a folder, not a file of the spindle, left alone", rel));
    left();
    return plan;
  }
  // A temporary file of ours beside the entry, left by a run that was cut short.
  plan.clears_temps = true;
  switch (look.fate) {
    case EntryFate::original_in_place:
      // A backup of the same bytes is of no more use.
      if (look.backup_is_copy) plan.act = EntryAct::drop_copy;
      plan.notes.push_back(record.owner == ManifestOwner::this_game
                               ? fmt::format("{}: the file that was there before is back", rel)
                               : fmt::format("{}: not the spindle's file, left in place", rel));
      break;
    case EntryFate::other_unproven:
    case EntryFate::gone_unproven:
      plan.left = unproven_file_left(root, entry, look.file, look.backup, record.owner, record.manifest, plan.notes).left;
      break;
    case EntryFate::changed_since:
      plan.notes.push_back(entry.digest.empty()
                               ? fmt::format("{}: the install manifest holds no digest for it and it is not one of the "
                                             "spindle's files, left in place",
                                             rel)
                               : fmt::format("{}: changed by another program since the install, left in place", rel));
      if (entry.origin == FileOrigin::replaced && platform::is_file(look.backup)) {
        plan.notes.push_back(fmt::format("{}: the file it once replaced stays in {}", rel, path_to_utf8(look.backup)));
      }
      left();
      break;
    case EntryFate::backup_linked:
      plan_linked_backup(root, record, plan);
      break;
    case EntryFate::backup_hidden:
      plan.notes.push_back(fmt::format("{}: its backup is a link that leads nowhere, the file was left in place", rel));
      left();
      break;
    case EntryFate::spindle_unproven:
      if (platform::is_file(look.backup)) {
        plan.notes.push_back(fmt::format("{}: {} was not put back, since {}", rel, path_to_utf8(look.backup),
                                         not_proven_because(root, record.manifest ? *record.manifest : InstallManifest{},
                                                            record.owner)));
        left();
      } else {
        // No backup waits: the spindle's file goes, and an original of the game's, if it had one,
        // went with the copied folder.
        plan.act = EntryAct::take_out;
        plan.notes.push_back(lost_with_copied_folder_note(rel));
      }
      break;
    case EntryFate::nothing_to_restore:
      plan.notes.push_back(fmt::format("{}: neither it nor its backup is there, nothing to put back", rel));
      break;
    case EntryFate::backup_missing:
      // The spindle's file (its bytes prove it) goes; what stood there before was lost before
      // this run, and the note names what brings it back. Whatever else stands there (something
      // the program cannot read as a file) is not proven the tool's and stays.
      if (!platform::is_file(look.file)) {
        plan.notes.push_back(fmt::format("{}: its backup is missing, the file was left in place", rel));
        break;
      }
      plan.act = EntryAct::take_out;
      plan.notes.push_back(backup_gone_note(rel, look.backup, record.manifest));
      break;
    case EntryFate::backup_spindles:
      // The backup, a copy of the spindle's own file, goes with the copies of it the removal finds.
      if (platform::is_file(look.file)) plan.act = EntryAct::take_out;
      plan.notes.push_back(backup_spindles_note(rel, look.backup, record.manifest));
      break;
    case EntryFate::backup_changed:
      // The player's file, never called the file that was there before: it takes its place.
      plan.act = EntryAct::put_original_back;
      plan.notes.push_back(backup_changed_note(rel, look.backup));
      break;
    case EntryFate::backup_unreadable:
      plan.notes.push_back(fmt::format("{}: its backup cannot be read, both left in place", rel));
      left();
      break;
    case EntryFate::original_back:
      plan.act = EntryAct::put_original_back;
      plan.notes.push_back(fmt::format("{}: the file that was there before is back", rel));
      break;
    case EntryFate::taken_out:
      plan.act = EntryAct::take_out;
      plan.notes.push_back(spindle_file_removed_note(rel, record.owner));
      break;
    case EntryFate::link_on_path:
    case EntryFate::folder_in_place:
    case EntryFate::nothing_there:
      break;
  }
  return plan;
}

EntryPlan plan_damaged_entry(const std::filesystem::path& root, const ManifestFile& entry, const std::string& damage,
                             std::span<const std::string> spindle_digests) {
  EntryPlan plan{.entry = entry};
  plan.notes.push_back(damage);
  plan.left = damaged_entry_left(root, entry, damage, spindle_digests);
  return plan;
}

std::expected<RestoreOutcome, std::string> carry_out_entry(const std::filesystem::path& root, const EntryPlan& plan,
                                                           std::vector<std::string>& notes, FileOps& ops,
                                                           const RestoreContext& context) {
  const auto done = [&] {
    notes.insert(notes.end(), plan.notes.begin(), plan.notes.end());
    return RestoreOutcome{plan.left};
  };
  if (!plan.look) return done();
  const EntryLook& look = *plan.look;
  if (plan.clears_temps) remove_leftover_temps(look.file, ops);
  switch (plan.act) {
    case EntryAct::none:
      break;
    case EntryAct::drop_copy:
      // An install cut short before its file replaced the original may have cleared the
      // original's read-only flag for that change: the original gets the look it had back.
      if (const FileLook* was = context.manifest ? original_look(*context.manifest, plan.entry.path) : nullptr) {
        (void)ops.set_file_look(look.file, *was);
      }
      (void)ops.remove_file(look.backup);
      break;
    case EntryAct::put_original_back:
      if (context.record_original && !recorded_original(context.manifest, plan.entry.path)) {
        if (const auto kept = file_sha256_hex(look.backup)) {
          if (auto saved = context.record_original(plan.entry.path, *kept); !saved) return std::unexpected(saved.error());
        }
      }
      // One rename puts the original over the spindle's file, so a failure never leaves the place
      // empty.
      if (const std::error_code ec = ops.rename_file(look.backup, look.file)) {
        return std::unexpected(removal_change_failed("The original file could not be put back:", look.file, ec));
      }
      break;
    case EntryAct::read_through_link:
      return read_through_link(root, plan, notes, ops, context);
    case EntryAct::take_out:
      if (const std::error_code ec = ops.remove_file(look.file)) {
        return std::unexpected(removal_change_failed("The file could not be removed:", look.file, ec));
      }
      break;
  }
  return done();
}

std::expected<RestoreOutcome, std::string> restore_originals(const std::filesystem::path& root,
                                                             const ManifestFile& entry, std::vector<std::string>& notes,
                                                             FileOps& ops, const RestoreContext& context) {
  const ManifestOwner owner = context.owner       ? *context.owner
                              : context.manifest ? manifest_owner(root, *context.manifest)
                                                 : ManifestOwner::earlier_version;
  const EntryRecord record{context.manifest, owner, context.spindle_digests};
  RestoreContext told = context;
  told.owner = owner;
  return carry_out_entry(root, plan_entry(root, entry, record, ops), notes, ops, told);
}

}  // namespace bs
