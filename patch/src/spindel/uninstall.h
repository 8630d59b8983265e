#pragma once
// Taking out of a game folder everything the manifest lists: spindle files removed or their
// originals put back, content files removed, the spindle's logs and (unless kept) its settings
// deleted. The result is a list of notes for the user.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spindel/file_ops.h"
#include "spindel/install.h"
#include "spindel/manifest.h"

namespace bs {

// What undoing a manifest entry needs beyond the entry itself.
struct RestoreContext {
  // The manifest the entry comes from, for its journal of originals; may be null.
  const InstallManifest* manifest = nullptr;
  // The SHA-256 texts of the spindle's own images: a file whose entry has no digest counts as the
  // spindle's only when its bytes are one of them.
  std::span<const std::string> spindle_digests;
  // Records the digest of an original in the manifest on disk before it is put back, so that a
  // run cut short after that finds it in place; may be empty. Its failure stops the undo.
  std::function<std::expected<void, std::string>(const std::string& path, const std::string& digest)> record_original;
  // Whose record the entry comes from; where not given, that of `manifest` (unproven without
  // one). A backup goes back only over the spindle's own file, or where nothing stands when the
  // manifest is this game's; it is called this game's original only then.
  std::optional<ManifestOwner> owner{};
};

// How the undo of one entry ended. `left` is empty when nothing of the tool's is left for the
// entry; otherwise something is (the spindle's file still in place, or an original still in the
// backup folder), the entry must stay in the manifest, and `left` says, beginning with the
// entry's path, what stands in the way and what the user can do before a later run finishes it.
struct RestoreOutcome {
  std::optional<std::string> left;
};

// Undoes one manifest entry (a spindle file) and appends what it did to `notes`: a file that
// another program changed since the install stays; an original comes back from the backup
// folder, but only while its bytes are the original's recorded digest; a file the install
// created is removed, but only when it is the spindle's. An original already in place (a run
// that was cut short put it back, or never replaced it) is recognised by its recorded digest
// or by its backup holding the same bytes, and its backup goes.
std::expected<RestoreOutcome, std::string> restore_originals(const std::filesystem::path& root,
                                                             const ManifestFile& entry, std::vector<std::string>& notes,
                                                             FileOps& ops = platform_file_ops(),
                                                             const RestoreContext& context = {});

struct UninstallOptions {
  bool keep_settings = false;
  // The SHA-256 texts of the spindle's own images (see RestoreContext).
  std::vector<std::string> spindle_digests;
  // Whether another copy of the game on this machine (not `root`) still has the spindle; the
  // per-user launcher settings stay while one does.
  std::function<bool(const std::filesystem::path& root)> other_copy_installed;
  std::optional<std::filesystem::path> user_data_dir;  // the per-user data folder, when known
  std::filesystem::path setup_result;                 // the setup-result file of a failed command
};

// How a removal failed: the message (nothing when the game is running), and the notes of what
// it had done before it stopped, so that the user learns both. It is an `InstallFailure` with
// those notes added, and reads as one wherever only the message counts.
struct UninstallFailure : InstallFailure {
  using InstallFailure::InstallFailure;
  UninstallFailure(InstallFailure message, std::vector<std::string> done = {})
      : InstallFailure(std::move(message)), notes(std::move(done)) {}

  std::vector<std::string> notes;
};

// Whether a removal of everything leaves the per-user launcher.ini in `user_data_dir`, which every
// copy of the game on this PC shares: only when that file is there, and while another copy found
// on this PC still has the spindle. The removal's note and the window's plan both ask this.
bool user_launcher_ini_stays(bool other_copy_has_spindle, const std::optional<std::filesystem::path>& user_data_dir);

// How the removal's note on the per-user launcher.ini that stays begins ("Your launcher.ini on
// this PC (<path>) stays, since ..."); it follows "settings removed".
inline constexpr std::string_view kUserSettingsStayNote = "Your launcher.ini on this PC";
bool is_user_settings_note(std::string_view note);

// Why a removal refuses the game before it changes anything: the game was moved to a longer path
// since the install, and entries of its manifest no longer fit in a path Windows can open
// (`entries_too_long_here`), so whether something of the tool's is left there cannot be told.
// The message names them, says that the manifest and the settings stay, and how long the game
// folder's path may be. Nothing when every entry fits.
std::optional<std::string> moved_game_refusal(const std::filesystem::path& root, const InstallManifest& manifest);

// Removes the spindle from the game that `game_path` names and gives the notes. A manifest that
// cannot be read, or a tool folder reached through a link, fails before anything is touched; so
// does a game without a manifest that still holds the spindle's files or backups (the message
// names them and what to do). Damaged entries (outside the game or the content folder, listed
// twice, of an unknown kind, naming a folder) are left alone with a note. The manifest stays
// until the end, so a removal cut short is finished by the next; it goes only when nothing of
// the tool's is left. Otherwise it is written again listing exactly the entries left (their
// backups stay), and the removal fails with a message naming each and what to do, so that a
// later one can finish. Every file or folder of the tool's that cannot be deleted (held open by
// another program, access denied) fails the removal the same way, naming it; a file of the
// tool's that is read-only is deleted all the same. The settings go last, only when everything
// else has gone: a removal that stops short keeps them. The failure carries the notes of what
// was done. `game_path` is the path as the user gave it (UTF-8).
std::expected<std::vector<std::string>, UninstallFailure> uninstall_from_game(const std::string& game_path,
                                                                              const UninstallOptions& options,
                                                                              FileOps& ops = platform_file_ops());

}  // namespace bs
