/*
 * Builds the sentences shown when a backup can no longer give back the file that a spindle file
 * replaced. The functions only format what they are given, so the caller must already have found
 * out which case holds: backup gone, backup holding the spindle's own file, or backup changed. The
 * first two cases lose the original and therefore end with the advice from lost_original_remedy;
 * the third loses nothing and needs no manifest. Each case has a note worded for a removal that
 * has run and a status worded for one still to come, so a change to one usually needs the same
 * change in its twin.
 */
#include "spindel/lost_backup.h"

#include <fmt/format.h>

#include "game/game_folder.h"
#include "text/utf8.h"

namespace bs {

namespace {

// Either separator counts, whichever comes last: "System\dsound.dll" gives "dsound.dll", and a
// bare name comes back whole.
std::string file_name_of(const std::string& rel) {
  const std::size_t slash = rel.find_last_of("\\/");
  return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

}  // namespace

// `manifest` may be null, which reads the same as a manifest with no program recorded for `rel`.
// The pointer from original_program points into the manifest, so it is used at once and not kept.
std::string lost_original_remedy(const std::string& rel, const InstallManifest* manifest) {
  if (const std::string* program = manifest ? original_program(*manifest, rel) : nullptr) {
    // The name is the file's own claim, set in quotes: it names the program, not what it did here.
    return fmt::format(
        "It came from the program that calls itself \"{}\": to have it back, install that program again (or copy its "
        "{} to {}).",
        *program, file_name_of(rel), rel);
  }
  // A missing record does not prove that the file was the game's own, so both ways back are
  // offered.
  return fmt::format(
      "To have it back: if it came from another program (a Direct3D wrapper, an ASI loader, DSOAL), install that "
      "program again; if it was the game's own file, {} brings it back.",
      store_repair_words());
}

// The text states the removal as done, so it is true only once the spindle's file is really out.
std::string backup_gone_note(const std::string& rel, const std::filesystem::path& backup,
                             const InstallManifest* manifest) {
  return fmt::format(
      "{}: the spindle's file removed; its backup {} was gone before this run (a virus scanner may have taken it, or "
      "it was deleted), so the file that was there before could not be put back. {}",
      rel, path_to_utf8(backup), lost_original_remedy(rel, manifest));
}

// The words also promise that the backup copy goes, so they fit only a removal that deletes both
// files.
std::string backup_spindles_note(const std::string& rel, const std::filesystem::path& backup,
                                 const InstallManifest* manifest) {
  return fmt::format(
      "{}: its backup {} holds the spindle's own file, not the original the install kept, so the file that was there "
      "before was lost before this run; the spindle's file goes, and so does that copy. {}",
      rel, path_to_utf8(backup), lost_original_remedy(rel, manifest));
}

std::string backup_changed_note(const std::string& rel, const std::filesystem::path& backup) {
  return fmt::format(
      "{}: its backup {} is not the original the install kept (its bytes changed since the install: a newer version "
      "put there, say); it is yours, so it was put at its place in the game in place of the spindle's file",
      rel, path_to_utf8(backup));
}

std::string backup_gone_status(const std::string& rel, const std::filesystem::path& backup,
                               const InstallManifest* manifest) {
  return fmt::format(
      "{}: its backup {} is gone (a virus scanner may have taken it, or it was deleted), so the file that was there "
      "before the spindle's cannot come back from it. --uninstall takes the spindle's file out and answers ok where "
      "nothing else is left; the file that was there before stays lost. {}",
      rel, path_to_utf8(backup), lost_original_remedy(rel, manifest));
}

// Like the gone case, this announces a loss that the removal cannot undo, hence the remedy at the
// end.
std::string backup_spindles_status(const std::string& rel, const std::filesystem::path& backup,
                                   const InstallManifest* manifest) {
  return fmt::format(
      "{}: its backup {} holds the spindle's own file, not the original the install kept, so the file that was "
      "there before the spindle's cannot come back from it. --uninstall takes out the spindle's file and that copy; "
      "the file that was there before stays lost. {}",
      rel, path_to_utf8(backup), lost_original_remedy(rel, manifest));
}

std::string backup_changed_status(const std::string& rel, const std::filesystem::path& backup) {
  return fmt::format(
      "{}: its backup {} is not the original the install kept (its bytes changed since the install: a newer version "
      "put there, say). It is yours: --uninstall puts it at its place in the game in place of the spindle's file.",
      rel, path_to_utf8(backup));
}

}  // namespace bs
