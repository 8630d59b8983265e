#pragma once
// What an install does at one place of the spindle's files, decided before anything is touched:
// whether what stands there is the spindle's file (overwritten) or an original (kept in the backup
// folder first), and the refusals where neither is safe; and the verified copy of an original
// into the backup folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "spindel/file_ops.h"
#include "spindel/manifest.h"

namespace bs {

// What becomes of one target: its origin in the manifest, and whether a backup must be made.
struct TargetPlan {
  FileOrigin origin = FileOrigin::created;
  bool make_backup = false;
  bool backup_held = false;                   // the backup folder already holds the target's bytes
  std::optional<std::string> original_digest;  // the digest of an original at the target
};

// Whose record the manifest of an earlier install is, and why it does not prove a backup to be
// this game's original where it is not this game's (`not_proven_because`).
struct ManifestClaim {
  ManifestOwner owner = ManifestOwner::this_game;
  std::string why{};
  // The manifest's created entries are proven (`created_entries_proven`): a file it lists as
  // created had nothing in its place, so no backup in its name is an original.
  bool created_proven = false;
};

// Decides how to treat what stands at a target. The spindle's own file (the bytes the manifest
// recorded, or one of the spindle's files by the one verdict) is overwritten; anything else is an
// original, kept in the backup folder first, unless a backup of exactly those bytes is there
// already (a run that was cut short made it). Where the manifest says the backup holds the
// original and another file stands at the target, that file is refused (never overwritten without
// a copy). Where the spindle's file stands, or nothing does, an unlisted backup is taken as the
// original; a listed one where nothing stands only when the manifest is this game's.
std::expected<TargetPlan, std::string> plan_target(const std::filesystem::path& target,
                                                   const std::filesystem::path& backup_dir,
                                                   const std::filesystem::path& backup, const std::string& name,
                                                   const ManifestFile* previous,
                                                   std::span<const std::string> spindle_digests, FileOps& ops,
                                                   const ManifestClaim& claim);

// Copies an original to the backup folder through a temporary file and a rename, so the backup
// is either complete or not there, and checks the copy byte for byte before it takes its name.
std::expected<void, std::string> back_up(const std::filesystem::path& target, const std::filesystem::path& backup,
                                         const std::string& name, FileOps& ops);

// The refusal of an install that meets a link on the way to `path`: the link, where it leads,
// and the step that keeps what it leads to (which may be an original, or another program's file).
std::string install_link_refusal(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace bs
