#include "spindel/removal_forecast.h"

#include <fmt/format.h>

#include <algorithm>

#include "fileio/checked_entry.h"
#include "fileio/io_reason.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "sha256/sha256.h"
#include "spindel/file_ops.h"
#include "spindel/game_paths.h"
#include "spindel/link_words.h"
#include "spindel/owner.h"
#include "spindel/unlisted.h"
#include "spindel/unproven_restore.h"
#include "text/utf8.h"

namespace bs {

namespace {

// Whether the bytes at `path` are `digest` (a SHA-256 text); false when they cannot be read.
bool forecast_bytes_are(const std::filesystem::path& path, const std::string& digest) {
  const auto bytes = platform::read_file(path);
  return bytes && sha256_hex(*bytes) == digest;
}

// The step the removal names for an entry it leaves, in its own words.
std::string forecast_step(const std::filesystem::path& root, const InstallManifest& manifest, const ManifestFile& entry,
                          ManifestOwner owner, EntryFate fate) {
  const std::string& rel = entry.path;
  const std::filesystem::path file = manifest_entry_path(root, rel).value_or(root / path_from_utf8(rel));
  const std::filesystem::path backup = backup_folder(root) / file.filename();
  switch (fate) {
    case EntryFate::left_in_the_way:
      return fmt::format("{}: {} stands in its place; its original stays in {}. Move it away, then run --uninstall "
                         "again.",
                         rel, platform::is_folder(file) ? "a folder" : "a link or junction", path_to_utf8(backup));
    case EntryFate::left_not_spindles:
      return replaced_by_another_program_step(rel, file, backup);
    case EntryFate::left_unproven: {
      const std::string why = not_proven_because(root, manifest, owner);
      if (platform::is_file(file) && platform::is_file(backup)) {
        const auto digest = file_sha256_hex(file);
        if (digest && (entry.digest.empty() || *digest == entry.digest)) {
          return fmt::format("{}: {} is the spindle's file, and {}. {}", rel, path_to_utf8(file), why,
                             unproven_backup_step(file, backup, "run --uninstall again"));
        }
      }
      // The removal's own words for a backup left where another file (or nothing) stands.
      std::vector<std::string> scratch;
      return unproven_file_left(root, entry, file, backup, owner, &manifest, scratch).left.value_or(rel);
    }
    case EntryFate::left_backup_missing:
      return fmt::format("{}: its backup is missing, so the spindle's file stays. Put the game's own file back (verify "
                         "the game files in Steam), then run --uninstall again.",
                         rel);
    case EntryFate::left_backup_changed:
      return fmt::format("{}: its backup {} is not the original the install kept (its bytes changed since). Put the "
                         "game's own file back (verify the game files in Steam), delete that backup, then run "
                         "--uninstall again.",
                         rel, path_to_utf8(backup));
    case EntryFate::left_backup_link:
      return fmt::format("{}: a link stands at its backup {}, so the spindle's file stays. Remove the link itself "
                         "(never what it leads to), put the game's own file back, then run --uninstall again.",
                         rel, path_to_utf8(backup));
    case EntryFate::nothing_there:
    case EntryFate::taken_out:
    case EntryFate::original_back:
      break;
  }
  return rel;
}

}  // namespace

bool fate_leaves(EntryFate fate) {
  return fate != EntryFate::nothing_there && fate != EntryFate::taken_out && fate != EntryFate::original_back;
}

EntryFate entry_fate(const std::filesystem::path& root, const InstallManifest& manifest, const ManifestFile& entry,
                     ManifestOwner owner, std::span<const std::string> spindle_digests) {
  const std::string& rel = entry.path;
  const auto checked = manifest_entry_path(root, rel);
  if (!checked) return EntryFate::nothing_there;
  const std::filesystem::path& file = *checked;
  const std::filesystem::path backup = backup_folder(root) / file.filename();
  const bool replaced = entry.origin == FileOrigin::replaced;
  const bool backup_waits = replaced && platform::is_file(backup);
  if (check_no_link_below(root, file) || platform::is_folder(file)) {
    return backup_waits ? EntryFate::left_in_the_way : EntryFate::nothing_there;
  }
  const std::string* recorded = original_digest(manifest, rel);
  const bool proven = owner == ManifestOwner::this_game;
  if (platform::is_file(file)) {
    const auto digest = file_sha256_hex(file);
    const bool spindles =
        digest && (entry.digest.empty() ? std::ranges::find(spindle_digests, *digest) != spindle_digests.end()
                                        : *digest == entry.digest);
    if (!spindles) {
      if (replaced && digest) {
        const bool backup_is_copy = platform::is_file(backup) && same_bytes(backup, file, platform_file_ops());
        if ((recorded && *recorded == *digest) || backup_is_copy) return EntryFate::original_back;
      }
      if (!proven && replaced) return backup_waits ? EntryFate::left_unproven : EntryFate::nothing_there;
      return backup_waits ? EntryFate::left_not_spindles : EntryFate::nothing_there;
    }
  }
  if (!replaced) return platform::entry_exists(file) ? EntryFate::taken_out : EntryFate::nothing_there;
  if (check_no_link_below(root, backup)) {
    // The removal reads an original through the link only where it is the very one the install kept.
    const auto target = link_target(backup);
    const bool kept_there = target && recorded && forecast_bytes_are(*target, *recorded);
    return kept_there ? EntryFate::original_back : EntryFate::left_backup_link;
  }
  if (checked::hidden_at(root, backup)) return EntryFate::left_backup_link;
  if ((owner == ManifestOwner::other_game || owner == ManifestOwner::unproven) && platform::is_file(file)) {
    return platform::is_file(backup) ? EntryFate::left_unproven : EntryFate::taken_out;
  }
  if (!platform::is_file(backup)) {
    return platform::is_file(file) ? EntryFate::left_backup_missing : EntryFate::nothing_there;
  }
  if (!proven && !platform::entry_exists(file)) return EntryFate::left_unproven;
  if (recorded && !forecast_bytes_are(backup, *recorded)) return EntryFate::left_backup_changed;
  return EntryFate::original_back;
}

RemovalForecast forecast_removal(const std::filesystem::path& root, const UninstallOptions& options) {
  RemovalForecast forecast;
  const auto game = locate_game_folder_to_remove_from(root);
  if (!game) {
    forecast.refusal = not_a_game_folder_message(path_to_utf8(root));
    return forecast;
  }
  const std::filesystem::path& game_root = game->root;
  const std::filesystem::path tool = tool_folder(game_root);
  if (const std::error_code ec = check_no_link_below(game_root, tool)) {
    if (const auto link = first_link_level(game_root, tool); link && ec == platform::link_refused_error()) {
      forecast.refusal = linked_folder_message(*link);
    } else {
      forecast.refusal = describe_io_error("The spindle's folder could not be removed:", tool, ec);
    }
    return forecast;
  }
  const auto loaded = load_install_manifest(game_root);
  if (!loaded) {
    forecast.refusal = loaded.error();
    return forecast;
  }
  if (!*loaded) {
    // Without a manifest the removal refuses while any of the spindle's files or originals is there.
    forecast.refusal =
        unlisted_spindle_message(game_root, find_unlisted_spindle(game_root, options.spindle_digests));
    return forecast;
  }
  const InstallManifest& manifest = **loaded;
  if (auto moved = moved_game_refusal(game_root, manifest)) {
    forecast.refusal = std::move(moved);
    return forecast;
  }
  const ManifestOwner owner = manifest_owner(game_root, manifest);
  for (const ManifestFile& entry : manifest.files) {
    if (damaged_file_entry(manifest, entry)) continue;
    const EntryFate fate = entry_fate(game_root, manifest, entry, owner, options.spindle_digests);
    if (fate_leaves(fate)) forecast.left.push_back(forecast_step(game_root, manifest, entry, owner, fate));
  }
  return forecast;
}

}  // namespace bs
