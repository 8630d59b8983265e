#include "spindel/owner.h"

#include <fmt/format.h>

#include <algorithm>

#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/game_paths.h"
#include "text/utf8.h"

namespace bs {

namespace {

// What a listed spindle file says of the manifest: nothing (it is gone, or not the bytes the
// install wrote), that it is the file that install wrote, or that another install wrote it.
enum class Witness : std::uint8_t { none, this_install, other_install };

Witness witness(const std::filesystem::path& root, const InstallManifest& manifest, const WrittenTime& written) {
  const ManifestFile* entry = find_file_entry(manifest, written.path);
  if (entry == nullptr || entry->digest.empty()) return Witness::none;
  const auto file = manifest_entry_path(root, entry->path);
  if (!file || check_no_link_below(root, *file)) return Witness::none;
  const auto time = checked::last_write_time(*file);
  if (!time) return Witness::none;
  const auto digest = file_sha256_hex(*file);
  if (!digest || *digest != entry->digest) return Witness::none;
  const std::int64_t apart = *time > written.time ? *time - written.time : written.time - *time;
  return apart <= kSameWriteTime ? Witness::this_install : Witness::other_install;
}

std::string full_path_text(const std::filesystem::path& root) {
  return path_to_utf8(platform::full_path(root).value_or(root));
}

// Whether the folder the manifest recorded is this one, by its identity or its full path.
bool recorded_here(const std::filesystem::path& root, const InstallManifest& manifest) {
  if (!manifest.game_id.empty() && checked::folder_identity(root) == manifest.game_id) return true;
  return !manifest.game.empty() && same_entry(manifest.game, full_path_text(root));
}

// Whether the game stands as a removal leaves it: every replaced file's place holds the original
// whose digest the manifest recorded (a removal cut short after it took the spindle's files out).
bool originals_back(const std::filesystem::path& root, const InstallManifest& manifest) {
  for (const ManifestFile& entry : manifest.files) {
    if (entry.origin != FileOrigin::replaced) continue;
    const std::string* original = original_digest(manifest, entry.path);
    const auto file = manifest_entry_path(root, entry.path);
    if (original == nullptr || !file || check_no_link_below(root, *file)) return false;
    const auto digest = file_sha256_hex(*file);
    if (!digest || *digest != *original) return false;
  }
  return true;
}

constexpr std::string_view kStoreRepair = "the store's repair of the game files (Steam: Verify integrity of game files)";

}  // namespace

ManifestOwner manifest_owner(const std::filesystem::path& root, const InstallManifest& manifest) {
  bool other_install = false;
  for (const WrittenTime& written : manifest.written) {
    switch (witness(root, manifest, written)) {
      case Witness::this_install:
        return ManifestOwner::this_game;
      case Witness::other_install:
        other_install = true;
        break;
      case Witness::none:
        break;
    }
  }
  if (other_install) return ManifestOwner::other_game;
  // With times recorded, the folder's path and identity prove nothing alone: another copy of the
  // game can stand at the path (and on POSIX get the inode) of the one the manifest was written in.
  // Only where a removal cut short left the game (every original back in its place) do they.
  if (!manifest.written.empty()) {
    return recorded_here(root, manifest) && originals_back(root, manifest) ? ManifestOwner::this_game
                                                                           : ManifestOwner::unproven;
  }
  if (manifest.game.empty() && manifest.game_id.empty()) return ManifestOwner::earlier_version;
  return recorded_here(root, manifest) ? ManifestOwner::this_game : ManifestOwner::unproven;
}

void stamp_manifest_owner(const std::filesystem::path& root, InstallManifest& manifest) {
  manifest.game = full_path_text(root);
  manifest.game_id = checked::folder_identity(root).value_or("");
  manifest.written.clear();
  for (const ManifestFile& entry : manifest.files) {
    if (entry.digest.empty() || damaged_file_entry(manifest, entry)) continue;
    const auto file = manifest_entry_path(root, entry.path);
    if (!file || check_no_link_below(root, *file)) continue;
    const auto time = checked::last_write_time(*file);
    if (!time) continue;
    const auto digest = file_sha256_hex(*file);
    if (digest && *digest == entry.digest) manifest.written.push_back({entry.path, *time});
  }
}

bool settle_owner(const std::filesystem::path& root, InstallManifest& manifest) {
  InstallManifest settled = manifest;
  settled.game = full_path_text(root);
  settled.game_id = checked::folder_identity(root).value_or("");
  settled.written.clear();
  if (settled == manifest) return false;
  manifest = std::move(settled);
  return true;
}

void keep_owner_evidence(const std::filesystem::path& root, ManifestOwner owner, const InstallManifest& manifest,
                         InstallManifest& rest) {
  if (owner == ManifestOwner::this_game) {
    (void)settle_owner(root, rest);
  } else {
    rest.written = manifest.written;
  }
}

void forget_written_time(InstallManifest& manifest, std::string_view path) {
  std::erase_if(manifest.written, [&](const WrittenTime& w) { return same_entry(w.path, path); });
}

std::string not_proven_because(const std::filesystem::path& root, const InstallManifest& manifest,
                               ManifestOwner owner) {
  const bool here = recorded_here(root, manifest);
  const std::string elsewhere = fmt::format("the install manifest was written in another game folder ({})",
                                            manifest.game.empty() ? std::string("not this one") : manifest.game);
  switch (owner) {
    case ManifestOwner::earlier_version:
    case ManifestOwner::this_game:
      break;
    case ManifestOwner::other_game:
      return here ? std::string("the spindle's files here were written by another install than the one the install "
                                "manifest records")
                  : elsewhere + ", and the spindle's files here were written by another install than that one";
    case ManifestOwner::unproven:
      if (here) {
        return "none of the spindle's files the install manifest lists stands here as that install wrote it, so "
               "nothing proves that this game is the one it was written for (another copy of the game may stand at "
               "its path now)";
      }
      return elsewhere + (manifest.written.empty()
                              ? ", which records nothing that tells a game moved or copied whole from there from a "
                                "tool folder copied from there"
                              : ", and none of the spindle's files it lists stands here as that install wrote it, so "
                                "nothing tells a game moved or copied whole from there from a tool folder copied "
                                "from there");
  }
  return "the install manifest does not say which game folder it was written in (an earlier version wrote it)";
}

std::string unproven_backup_step(const std::filesystem::path& file, const std::filesystem::path& backup,
                                 std::string_view run_again) {
  return fmt::format(
      "If this game folder was moved or copied whole from the one the manifest was written in, {1} is this game's "
      "original: copy it over {0} yourself. If only the tool folder was copied into this game, {1} is the other "
      "game's file: move it out of {2} (keep it if that game needs it); the spindle's file is then taken out, and if "
      "this game had a {3} of its own, the copied folder overwrote its backup: {4} brings it back once the spindle is "
      "removed. Then {5}.",
      path_to_utf8(file), path_to_utf8(backup), path_to_utf8(backup.parent_path()), path_to_utf8(file.filename()),
      kStoreRepair, run_again);
}

std::string lost_with_copied_folder_note(const std::string& rel) {
  return fmt::format(
      "{} removed; the install manifest is not this game's, so whether the game had a file of its own there is not "
      "known: if it had, its backup was lost with the copied tool folder, and {} brings it back",
      rel, kStoreRepair);
}

std::optional<std::string> foreign_manifest_note(const std::filesystem::path& root, const InstallManifest& manifest) {
  const ManifestOwner owner = manifest_owner(root, manifest);
  if (owner != ManifestOwner::other_game && owner != ManifestOwner::unproven) return std::nullopt;
  return fmt::format(
      "{} is not proven to be this game's record: {}. So the backups in {} are not proven to be this game's "
      "originals; --uninstall removes the spindle's own files here and names the step for the rest.",
      path_to_utf8(manifest_path(root)), not_proven_because(root, manifest, owner),
      path_to_utf8(backup_folder(root)));
}

}  // namespace bs
