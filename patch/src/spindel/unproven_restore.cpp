/*
 * Words what a removal reports when it keeps a backup instead of putting it back; the code here
 * only looks at the disk and formats text, and moves no file itself. One function serves a place
 * where the spindle's file no longer stands, another a place where it still does, and both draw
 * their reason from one helper so the wording agrees. The third, for a file another program put
 * there, needs no manifest.
 */
#include "spindel/unproven_restore.h"

#include <fmt/format.h>

#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/owner.h"
#include "text/utf8.h"

namespace bs {

namespace {

// A null `manifest` is judged as an empty one. The result is set into the middle of sentences, so
// it must read as a clause without a final period.
std::string why_not_proven(const std::filesystem::path& root, ManifestOwner owner, const InstallManifest* manifest) {
  return not_proven_because(root, manifest ? *manifest : InstallManifest{}, owner);
}

}  // namespace

RestoreOutcome unproven_file_left(const std::filesystem::path& root, const ManifestFile& entry,
                                  const std::filesystem::path& file, const std::filesystem::path& backup,
                                  ManifestOwner owner, const InstallManifest* manifest, std::vector<std::string>& notes) {
  const std::string& rel = entry.path;
  const bool there = platform::entry_exists(file);
  // Noted before the origin is looked at, so an entry the install created gets this line too.
  if (there) notes.push_back(fmt::format("{}: not the spindle's file, left in place", rel));
  RestoreOutcome outcome;
  // Without a replaced original or a backup file there is nothing to decide: `left` stays as
  // constructed.
  if (entry.origin != FileOrigin::replaced || !platform::is_file(backup)) return outcome;
  const std::string why = why_not_proven(root, owner, manifest);
  notes.push_back(fmt::format("{}: {} was not put back, since {}", rel, path_to_utf8(backup), why));
  const std::string folder = path_to_utf8(backup.parent_path());
  if (there) {
    outcome.left = fmt::format(
        "{}: {} is not the spindle's file and stays; {} is kept, and {}, so nothing proves which of the two is this "
        "game's own. If the backup is, move {} out of the game folder (keep it if a program needs it) and copy the "
        "backup to {}; otherwise move the backup out of {}. Then run --uninstall again.",
        rel, path_to_utf8(file), path_to_utf8(backup), why, path_to_utf8(file), path_to_utf8(file), folder);
  } else {
    outcome.left = fmt::format(
        "{}: the spindle's file is gone and {} is kept, since {}, so nothing proves it is this game's original. If it "
        "is this game's own {}, copy it to {} yourself; otherwise move it out of {}. Then run --uninstall again.",
        rel, path_to_utf8(backup), why, path_to_utf8(file.filename()), path_to_utf8(file), folder);
  }
  return outcome;
}

std::string unproven_over_spindle_step(const std::filesystem::path& root, const ManifestFile& entry,
                                       const std::filesystem::path& file, const std::filesystem::path& backup,
                                       ManifestOwner owner, const InstallManifest* manifest) {
  // The caller must already know that the spindle's file stands at `file`; nothing here checks it.
  return fmt::format("{}: {} is the spindle's file, and {}. {}", entry.path, path_to_utf8(file),
                     why_not_proven(root, owner, manifest), unproven_backup_step(file, backup, "run --uninstall again"));
}

std::string replaced_by_another_program_step(const std::string& rel, const std::filesystem::path& file,
                                             const std::filesystem::path& backup) {
  // Numbered since paths repeat: {1} is the backup, {3} its folder. Add new arguments at the end,
  // or these shift.
  return fmt::format(
      "{0}: another program put its own file there since the install. The game's original of {0} waits in {1}, the "
      "only copy of it. To get the original back, move {2} out of the game folder (keep it if that program needs "
      "it); to keep that program's file in the game, move {1} out of {3} and keep it instead; then run --uninstall "
      "again.",
      rel, path_to_utf8(backup), path_to_utf8(file), path_to_utf8(backup.parent_path()));
}

}  // namespace bs
