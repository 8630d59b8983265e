/*
 * Builds the sentences an install shows when it refuses a target, and those it shows when it runs
 * without a manifest. The refusal functions touch no file: they turn the paths into UTF-8 text and
 * fill a fixed message, leaving the decision to refuse to the caller. Each of them states that
 * nothing was changed, so it must be chosen before the run writes anything. The last function is
 * different, as it reads the game folder itself to find out what there is to say.
 */
#include "spindel/install_words.h"

#include <fmt/format.h>

#include <fmt/ranges.h>

#include "game/game_folder.h"
#include "spindel/manifest.h"
#include "spindel/owner.h"
#include "spindel/unlisted.h"
#include "text/utf8.h"

namespace bs {

std::string foreign_file_refusal(const std::filesystem::path& target, const std::filesystem::path& backup,
                                 std::string_view why) {
  const std::string file = path_to_utf8(target);
  // An empty reason means the backup counts as the original, so only the foreign file has to move.
  // With a reason, either file could be the game's own, and the longer text gives a step for each
  // case.
  if (why.empty()) {
    return fmt::format(
        "{} is neither the spindle's file nor the original kept in {}: another program put its own file there since "
        "the install. Nothing was changed. Move {} out of the game folder (keep it if that program needs it), then "
        "run --install again; the spindle then takes its place, and --uninstall puts the original back.",
        file, path_to_utf8(backup), file);
  }
  // The placeholders are filled by position, so the arguments repeat in the order of the text. The
  // reason lands in mid-sentence, between "and" and a comma: it has to be a bare clause without a
  // capital or full stop.
  return fmt::format(
      "{} is neither the spindle's file nor the file kept in {}, and {}, so nothing proves which of the two is this "
      "game's own. Nothing was changed. If {} is this game's own file, move {} out of {} (keep it if it belongs to "
      "another game); if another program put {} there, move that file out of the game folder instead. Then run "
      "--install again.",
      file, path_to_utf8(backup), why, file, path_to_utf8(backup), path_to_utf8(backup.parent_path()), file);
}

std::string unproven_backup_refusal(const std::filesystem::path& target, const std::filesystem::path& backup,
                                    std::string_view why) {
  return fmt::format(
      "{} is not there, and {} waits in its name, but {}, so nothing proves it is this game's original. Nothing was "
      "changed. If it is this game's own {}, copy it to {}; otherwise move it out of {}. Then run --install again.",
      path_to_utf8(target), path_to_utf8(backup), why, path_to_utf8(target.filename()), path_to_utf8(target),
      path_to_utf8(backup.parent_path()));
}

std::string unproven_over_spindle_refusal(const std::filesystem::path& target, const std::filesystem::path& backup,
                                          std::string_view why) {
  // The closing advice comes from unproven_backup_step, which is handed the command to name; it
  // follows a full stop, so it has to read as sentences of its own.
  return fmt::format("{} is the spindle's file and {} waits in its name, but {}. Nothing was changed. {}",
                     path_to_utf8(target), path_to_utf8(backup), why,
                     unproven_backup_step(target, backup, "run --install again"));
}

std::string created_backup_refusal(const std::filesystem::path& target, const std::filesystem::path& backup) {
  return fmt::format(
      "{} waits in the backup folder, but the install manifest records that the install found no {} in this game, "
      "so it is no original of this game (a tool folder copied from another game's install brings that game's "
      "backups). Nothing was changed. Move it out of {} (keep it if another game needs it), then run --install again.",
      path_to_utf8(backup), path_to_utf8(target), path_to_utf8(backup.parent_path()));
}

std::string taken_place_refusal(const std::filesystem::path& target) {
  const std::string file = path_to_utf8(target);
  return fmt::format(
      "{} is not the spindle's file: another program put its own file there since the install, where the game had "
      "none before the spindle. Nothing was changed. Move {} out of the game folder (keep it if that program needs "
      "it), then run --install again.",
      file, file);
}

std::vector<std::string> install_without_manifest_words(const std::filesystem::path& root,
                                                       std::span<const std::string> spindle_digests) {
  std::vector<std::string> words;
  // Once a manifest can be read there is nothing to say, so a call made after the install has
  // written its own would return an empty list.
  if (read_install_manifest(root)) return words;
  const UnlistedSpindle found = find_unlisted_spindle(root, spindle_digests);
  if (!found.backups.empty()) {
    // One backup ends the sentence with "puts it back"; two are joined by a comma and end it with
    // "puts them back".
    words.push_back(fmt::format(
        "No install manifest records this game's originals: the install takes {} in {} as the game's own, and "
        "--uninstall puts {} back.",
        fmt::join(found.backups, ", "), path_to_utf8(backup_folder(root)), found.backups.size() == 1 ? "it" : "them"));
  }
  // This note doesn't depend on the backups: it can be the only entry, or follow theirs.
  if (auto content = unlisted_content_note(unlisted_content(root).content)) words.push_back(std::move(*content));
  return words;
}

}  // namespace bs
