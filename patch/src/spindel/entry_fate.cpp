#include "spindel/entry_fate.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "sha256/sha256.h"
#include "spindel/game_paths.h"
#include "spindel/link_words.h"
#include "spindel/spindle_mark.h"
#include "spindel/unproven_restore.h"
#include "text/utf8.h"

namespace bs {

namespace {

// The fate of a replaced entry whose place holds the spindle's file or nothing that is a file.
EntryFate fate_of_backup(const std::filesystem::path& root, const EntryLook& look, const std::string* recorded,
                         ManifestOwner owner, std::span<const std::string> spindle_digests) {
  const std::filesystem::path& file = look.file;
  const std::filesystem::path& backup = look.backup;
  // The original comes back from the backup folder only when no link leads there.
  if (check_no_link_below(root, backup)) return EntryFate::backup_linked;
  if (checked::hidden_at(root, backup)) return EntryFate::backup_hidden;
  // The spindle's file stands, but nothing proves whose the backup is.
  if ((owner == ManifestOwner::other_game || owner == ManifestOwner::unproven) && platform::is_file(file)) {
    return EntryFate::spindle_unproven;
  }
  if (!platform::is_file(backup)) {
    return !platform::entry_exists(file) && !platform::is_link(file) ? EntryFate::nothing_to_restore
                                                                     : EntryFate::backup_missing;
  }
  // Where the spindle's file is gone, the backup goes into the game only when the manifest proves
  // it is this game's original.
  if (owner != ManifestOwner::this_game && !platform::entry_exists(file)) return EntryFate::gone_unproven;
  // The spindle's own bytes are no original of any game, whatever the record says: they go, as the
  // copy they are, and never into the game.
  const auto kept = file_sha256_hex(backup);
  if (kept && std::ranges::find(spindle_digests, *kept) != spindle_digests.end()) return EntryFate::backup_spindles;
  // Whatever lies there now is not what the install kept: the player put it there (a newer version
  // of their wrapper, say), so it is theirs, and it is never called the file that was there before.
  if (recorded && !kept) return EntryFate::backup_unreadable;
  if (recorded && *kept != *recorded) return EntryFate::backup_changed;
  return EntryFate::original_back;
}

// The step for a link at the backup (or on its way) that the removal leaves.
std::optional<std::string> linked_backup_step(const std::filesystem::path& root, const ManifestFile& entry,
                                              const EntryLook& look, const std::string* recorded) {
  const std::string& rel = entry.path;
  const std::filesystem::path link = first_link_level(root, look.backup).value_or(look.backup);
  if (link != look.backup) return fmt::format("{}: {}", rel, linked_backup_folder_words(link));
  if (original_behind_link(look.backup, recorded)) return std::nullopt;
  const auto target = link_target(look.backup);
  if (!target) {
    return fmt::format(
        "{}: {} stands in the way of its original, so the original it held is not there. Put the game's own file "
        "back with {}, remove the link itself, then run --uninstall again.",
        rel, named_link(link), store_repair_words());
  }
  if (recorded) {
    return fmt::format(
        "{}: {} stands in the way of its original, and {} is not the original the install kept; the spindle's "
        "file stays in its place. Put the game's own file back with {}, remove the link itself (never what it leads "
        "to), then run --uninstall again.",
        rel, named_link(link), path_to_utf8(*target), store_repair_words());
  }
  // Without a recorded digest nothing tells whether what the link leads to is the original: it
  // may be the only copy, so it is put where the tool reads backups, never removed.
  return fmt::format(
      "{}: {} stands in the way of its original, which may be what the link leads to; the spindle's file stays in "
      "its place. Put that file in the link's place: remove the link itself (not {}), copy {} to {}, then run "
      "--uninstall again.",
      rel, named_link(link), path_to_utf8(*target), path_to_utf8(*target), path_to_utf8(link));
}

}  // namespace

std::expected<EntryLook, std::string> look_at_entry(const std::filesystem::path& root, const ManifestFile& entry,
                                                    const EntryRecord& record, FileOps& ops) {
  const auto checked = manifest_entry_path(root, entry.path);
  // Nothing of the tool's can stand at a path outside the game folder.
  if (!checked) return std::unexpected(checked.error());
  EntryLook look{.file = *checked, .backup = backup_folder(root) / checked->filename()};
  const bool replaced = entry.origin == FileOrigin::replaced;
  const auto decided = [&](EntryFate fate) {
    look.fate = fate;
    return look;
  };
  if ((look.on_path = check_no_link_below(root, look.file))) return decided(EntryFate::link_on_path);
  if (platform::is_folder(look.file)) return decided(EntryFate::folder_in_place);

  const std::string* recorded = record.manifest ? original_digest(*record.manifest, entry.path) : nullptr;
  if (platform::is_file(look.file)) {
    const auto bytes = platform::read_file(look.file);
    const std::optional<std::string> digest = bytes ? std::optional(sha256_hex(*bytes)) : std::nullopt;
    // The spindle's file: the bytes the install recorded, or one of the spindle's files by the one
    // verdict every command gives (this version's images, any version's, one cut short).
    const bool spindles = digest && ((!entry.digest.empty() && *digest == entry.digest) ||
                                     is_spindle_file(*bytes, *digest, record.spindle_digests));
    if (!spindles) {
      if (replaced && digest) {
        // The original is in place already: a run was cut short after putting it back, or
        // before the spindle's file replaced it.
        look.backup_is_copy = platform::is_file(look.backup) && same_bytes(look.backup, look.file, ops);
        if ((recorded && *recorded == *digest) || look.backup_is_copy) return decided(EntryFate::original_in_place);
      }
      // A record that is not proven this game's says nothing of the files here: what stands is
      // not the spindle's, and no install here put it there or took its place.
      const bool unproven = record.owner == ManifestOwner::other_game || record.owner == ManifestOwner::unproven;
      if (replaced ? record.owner != ManifestOwner::this_game : unproven) return decided(EntryFate::other_unproven);
      return decided(EntryFate::changed_since);
    }
  }
  if (replaced) return decided(fate_of_backup(root, look, recorded, record.owner, record.spindle_digests));
  return decided(platform::entry_exists(look.file) ? EntryFate::taken_out : EntryFate::nothing_there);
}

std::optional<std::string> entry_left_step(const std::filesystem::path& root, const ManifestFile& entry,
                                           const EntryLook& look, const EntryRecord& record) {
  const std::string& rel = entry.path;
  const bool backup_waits = entry.origin == FileOrigin::replaced && platform::is_file(look.backup);
  // What stays while an original waits in the backup folder.
  const auto original_waits = [&](std::string_view in_the_way, std::string_view remedy) -> std::optional<std::string> {
    if (!backup_waits) return std::nullopt;
    return fmt::format("{}: {}; its original stays in {}. {}", rel, in_the_way, path_to_utf8(look.backup), remedy);
  };
  std::vector<std::string> scratch;
  switch (look.fate) {
    case EntryFate::link_on_path:
      return original_waits("a link or junction stands on its path", "Remove the link, then run --uninstall again.");
    case EntryFate::folder_in_place:
      return original_waits("a folder stands in its place", "Move the folder away, then run --uninstall again.");
    case EntryFate::other_unproven:
    case EntryFate::gone_unproven:
      return unproven_file_left(root, entry, look.file, look.backup, record.owner, record.manifest, scratch).left;
    case EntryFate::changed_since:
      if (!backup_waits) return std::nullopt;
      return replaced_by_another_program_step(rel, look.file, look.backup);
    case EntryFate::backup_linked:
      return linked_backup_step(root, entry, look,
                                record.manifest ? original_digest(*record.manifest, rel) : nullptr);
    case EntryFate::backup_hidden:
      return fmt::format(
          "{}: something that the program cannot see stands at its backup {} (under Wine a link that leads nowhere), "
          "so the original it held is not there. Put the game's own file back with {}, remove that link by hand, "
          "then run --uninstall again.",
          rel, path_to_utf8(look.backup), store_repair_words());
    case EntryFate::spindle_unproven:
      if (!platform::is_file(look.backup)) return std::nullopt;
      return unproven_over_spindle_step(root, entry, look.file, look.backup, record.owner, record.manifest);
    case EntryFate::backup_unreadable:
      return fmt::format(
          "{}: its backup {} cannot be read (another program, a virus scanner say, may hold it), so nothing tells "
          "whether it is the original the install kept; the spindle's file stays. Once that program lets go of it, "
          "run --uninstall again.",
          rel, path_to_utf8(look.backup));
    case EntryFate::original_in_place:
    case EntryFate::backup_missing:
    case EntryFate::backup_spindles:
    case EntryFate::backup_changed:
    case EntryFate::nothing_to_restore:
    case EntryFate::original_back:
    case EntryFate::taken_out:
    case EntryFate::nothing_there:
      break;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> original_behind_link(const std::filesystem::path& backup,
                                                              const std::string* recorded) {
  const auto target = link_target(backup);
  if (!target || !recorded) return std::nullopt;
  auto bytes = platform::read_file(*target);
  if (!bytes || sha256_hex(*bytes) != *recorded) return std::nullopt;
  return std::move(*bytes);
}

std::string linked_backup_folder_words(const std::filesystem::path& link) {
  // Unlike a linked manifest or tool folder, the removal reads through it, but only the very
  // original the install kept (by its recorded digest), and changes nothing behind it.
  const auto target = link_target(link);
  if (!target) {
    return fmt::format("{}, so the originals it held are not there. Remove the link itself, put the game's own files "
                       "back with {}, then run --uninstall again.",
                       named_link(link), store_repair_words());
  }
  return fmt::format(
      "{}; the tool reads no more through it than an original the install kept, and changes nothing behind it. "
      "Remove the link itself (never {}); if {} is this game's {} folder moved away (it holds the backups of the "
      "game's originals), move it back in the link's place. Then run --uninstall again.",
      named_link(link), path_to_utf8(*target), path_to_utf8(*target), path_to_utf8(link.filename()));
}

std::optional<std::string> damaged_entry_left(const std::filesystem::path& root, const ManifestFile& entry,
                                              const std::string& damage, std::span<const std::string> spindle_digests) {
  const auto file = manifest_entry_path(root, entry.path);
  if (!file || check_no_link_below(root, *file)) return std::nullopt;
  // The entry's own digest is not trusted here: a damaged line may name any file's bytes.
  bool ours = platform::is_file(backup_folder(root) / file->filename());
  if (!ours && platform::is_file(*file)) {
    const auto bytes = platform::read_file(*file);
    ours = bytes && is_spindle_file(*bytes, sha256_hex(*bytes), spindle_digests);
  }
  if (!ours) return std::nullopt;
  return fmt::format("{}. Correct its line in {} (the kind created or replaced, the path listed once), then run "
                     "--uninstall again.",
                     damage, path_to_utf8(manifest_path(root)));
}

}  // namespace bs
