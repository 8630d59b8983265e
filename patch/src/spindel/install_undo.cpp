#include "spindel/install_undo.h"

#include <algorithm>

#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/owner.h"

namespace bs {

bool undo_written_file(const WrittenFile& file, const InstallManifest& next, const std::optional<InstallManifest>& old,
                       FileOps& ops) {
  if (file.temp) (void)ops.remove_file(*file.temp);
  const auto put_back_copy = [&] {
    // The backup was there before this run and stays: the original goes back through a copy.
    const auto temp = platform::create_temp_file(
        file.target, [&](const std::filesystem::path& path) { return ops.copy_file(file.backup, path); });
    if (!temp) {
      if (!platform::is_taken_error(temp.error().error)) (void)ops.remove_file(temp.error().path);
      return false;
    }
    if (ops.rename_file(*temp, file.target)) {
      (void)ops.remove_file(*temp);
      return false;
    }
    return true;
  };
  if (file.backup_made || file.backup_held) {
    // The original still stands unchanged (the step that was to replace it failed, or never
    // came): a backup this run made is of no use, one from before stays as it was.
    if (same_bytes(file.target, file.backup, ops)) return !file.backup_made || !ops.remove_file(file.backup);
    // One rename puts the original back over the spindle's file; the target is never missing.
    if (file.backup_made) return !ops.rename_file(file.backup, file.target);
    return put_back_copy();
  }
  if (!file.existed_before) return !platform::entry_exists(file.target) || !ops.remove_file(file.target);
  // The spindle's own file of an earlier install stays as it now is; when it holds this run's
  // bytes by now, this run's entry describes it.
  const ManifestFile* entry = find_file_entry(next, file.rel);
  const auto digest = file_sha256_hex(file.target);
  const ManifestFile* before = old ? find_file_entry(*old, file.rel) : nullptr;
  return !(entry && digest && *digest == entry->digest && (!before || before->digest != *digest));
}

std::optional<InstallManifest> manifest_after_roll_back(const std::filesystem::path& root,
                                                       const std::optional<InstallManifest>& old,
                                                       const InstallManifest& next,
                                                       const std::vector<std::string>& created,
                                                       const std::vector<std::string>& kept) {
  if (kept.empty()) return old;
  InstallManifest manifest = old.value_or(InstallManifest{});
  if (!old) {
    manifest.version = next.version;
    manifest.created_proven = next.created_proven;
    stamp_manifest_owner(root, manifest);
  }
  for (const std::string& rel : kept) {
    const ManifestFile* entry = find_file_entry(next, rel);
    if (!entry) continue;
    std::erase_if(manifest.files, [&](const ManifestFile& f) { return same_entry(f.path, rel); });
    manifest.files.push_back(*entry);
    forget_written_time(manifest, rel);
    if (const std::string* original = original_digest(next, rel)) set_original_digest(manifest, rel, *original);
    if (const FileLook* look = original_look(next, rel)) set_original_look(manifest, rel, *look);
    if (const std::string* program = original_program(next, rel)) set_original_program(manifest, rel, *program);
  }
  // The folders this run made that are still there (they hold what stays listed).
  for (const std::string& dir : created) {
    const auto folder = manifest_entry_path(root, dir);
    if (folder && platform::is_folder(*folder) && std::ranges::find(manifest.dirs, dir) == manifest.dirs.end()) {
      manifest.dirs.push_back(dir);
    }
  }
  return manifest;
}

}  // namespace bs
