#include "spindel/install_target.h"

#include <fmt/format.h>

#include <algorithm>

#include "game/game_folder.h"
#include "platform/platform.h"
#include "sha256/sha256.h"
#include "spindel/game_paths.h"
#include "spindel/install_words.h"
#include "spindel/link_words.h"
#include "spindel/spindle_mark.h"
#include "spindel/tool_kinds.h"
#include "text/utf8.h"

namespace bs {

namespace {

// The digest of an original that waits in the backup folder without the manifest accounting for
// it (the manifest was lost, or an earlier build listed the target as created): the backup
// folder holds nothing but originals this tool kept, so it is taken as the target's original,
// unless it is one of the spindle's own images. Nothing when there is no such backup.
std::optional<std::string> unlisted_original(const std::filesystem::path& backup,
                                             std::span<const std::string> spindle_digests, FileOps& ops) {
  if (!platform::is_file(backup)) return std::nullopt;
  const auto bytes = ops.read_file(backup);
  if (!bytes) return std::nullopt;
  std::string digest = sha256_hex(*bytes);
  if (is_spindle_file(*bytes, digest, spindle_digests)) return std::nullopt;
  return digest;
}

bool proves_nothing(const ManifestClaim& claim) {
  return claim.owner == ManifestOwner::other_game || claim.owner == ManifestOwner::unproven;
}

}  // namespace

std::expected<TargetPlan, std::string> plan_target(const std::filesystem::path& target,
                                                   const std::filesystem::path& backup_dir,
                                                   const std::filesystem::path& backup, const std::string& name,
                                                   const ManifestFile* previous,
                                                   std::span<const std::string> spindle_digests, FileOps& ops,
                                                   const ManifestClaim& claim) {
  TargetPlan plan;
  const bool previous_replaced = previous && previous->origin == FileOrigin::replaced;
  // Takes an original waiting unlisted in the backup folder, where one may be this game's.
  const auto adopt_unlisted_backup = [&]() -> std::expected<void, std::string> {
    if (previous_replaced) return {};
    if (auto digest = unlisted_original(backup, spindle_digests, ops)) {
      if (previous && previous->origin == FileOrigin::created && claim.created_proven) {
        return std::unexpected(created_backup_refusal(target, backup));
      }
      plan.origin = FileOrigin::replaced;
      plan.original_digest = std::move(*digest);
    }
    return {};
  };
  if (!platform::entry_exists(target)) {
    if (previous_replaced && platform::is_file(backup) && claim.owner != ManifestOwner::this_game) {
      return std::unexpected(unproven_backup_refusal(target, backup, claim.why));
    }
    plan.origin = previous_replaced && platform::is_file(backup) ? FileOrigin::replaced : FileOrigin::created;
    if (auto adopted = adopt_unlisted_backup(); !adopted) return std::unexpected(adopted.error());
    return plan;
  }
  if (platform::is_folder(target)) return std::unexpected(folder_at_target_refusal(target, name));
  const auto bytes = ops.read_file(target);
  if (!bytes) return std::unexpected(describe_io_error("The existing file could not be backed up:", target, bytes.error()));
  const std::string digest = sha256_hex(*bytes);
  const bool recorded = previous && !previous->digest.empty() && previous->digest == digest;
  // The spindle's file: the bytes recorded, or one of the spindle's files by the one verdict (this
  // program's images, another version's, one cut short).
  if (recorded || is_spindle_file(*bytes, digest, spindle_digests)) {
    if (previous_replaced && proves_nothing(claim)) {
      // A backup that nothing proves to be this game's original is never taken as it; where none
      // waits, nothing tells that the game had a file there, and the spindle's counts as created.
      if (platform::is_file(backup)) return std::unexpected(unproven_over_spindle_refusal(target, backup, claim.why));
      plan.origin = FileOrigin::created;
      return plan;
    }
    plan.origin = previous ? previous->origin : FileOrigin::created;
    if (auto adopted = adopt_unlisted_backup(); !adopted) return std::unexpected(adopted.error());
    return plan;
  }
  plan.origin = FileOrigin::replaced;
  plan.original_digest = digest;
  if (platform::is_file(backup)) {
    const auto kept = ops.read_file(backup);
    if (kept && *kept == *bytes) {
      plan.backup_held = true;
      return plan;
    }
    // The backup holds the original, and what stands here came later: another program's file,
    // which has no copy anywhere.
    if (previous_replaced) return std::unexpected(foreign_file_refusal(target, backup, claim.why));
  }
  // Where the spindle had created its file, the game had none: this one is another program's.
  if (previous && previous->origin == FileOrigin::created) return std::unexpected(taken_place_refusal(target));
  if (platform::entry_exists(backup)) {
    return std::unexpected(fmt::format(
        "{} already holds a backup of {} that is not in the install manifest. Nothing was changed; move that "
        "backup away first.",
        path_to_utf8(backup_dir), name));
  }
  plan.make_backup = true;
  return plan;
}

std::expected<void, std::string> back_up(const std::filesystem::path& target, const std::filesystem::path& backup,
                                         const std::string& name, FileOps& ops) {
  remove_leftover_temps(backup, ops);
  const auto temp = platform::create_temp_file(
      backup, [&](const std::filesystem::path& path) { return ops.copy_file(target, path); });
  if (!temp) {
    // Nothing stood at that name before, so whatever a failed copy left there is ours.
    if (!platform::is_taken_error(temp.error().error)) (void)ops.remove_file(temp.error().path);
    return std::unexpected(describe_io_error("The existing file could not be backed up:", target, temp.error().error));
  }
  if (!same_bytes(*temp, target, ops)) {
    (void)ops.remove_file(*temp);
    return std::unexpected(fmt::format("The backup of {} does not match the file. Nothing was changed.", name));
  }
  if (const std::error_code ec = ops.rename_file(*temp, backup)) {
    (void)ops.remove_file(*temp);
    return std::unexpected(describe_io_error("The existing file could not be backed up:", target, ec));
  }
  return {};
}

std::string install_link_refusal(const std::filesystem::path& root, const std::filesystem::path& path) {
  const std::filesystem::path link = first_link_level(root, path).value_or(path);
  if (link == tool_folder(root) || link == backup_folder(root)) return linked_folder_message(link);
  return fmt::format(
      "{}, which the installer neither writes through nor removes. Nothing was changed. Another program (a mod "
      "manager, for one) may have put it there: take it out with that program, or remove the link itself (never "
      "what it leads to), then install again.",
      named_link(link));
}

}  // namespace bs
