#pragma once
// Taking out of a game folder everything the manifest lists: spindle files removed or their
// originals put back, content files removed, the spindle's logs and (unless kept) its settings
// deleted. The result is a list of notes for the user. The removal is its plan
// (spindel/removal_plan), decided by looking only, then the run that carries out exactly that.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spindel/entry_removal.h"
#include "spindel/file_ops.h"
#include "spindel/install.h"
#include "spindel/manifest.h"

namespace bs {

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
  // The removal met what its plan did not foresee, which only acting can meet (a file held open by
  // another program, a link the system refused to remove, a change that failed on the way).
  bool met = false;
};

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

struct RemovalPlan;

// Carries out exactly what `plan` decided (a plan without a refusal; `ops` anchored at its game
// folder): the content files, each entry's change, the copies, the tool's logs and temporary files,
// the content no manifest listed, and the settings last, only when everything else has gone. What
// can only be met at the moment of acting (a file held open, a folder that will not go, a link the
// system refuses to remove, a failed change) adds to what is left; a change that fails stops the
// removal there with its message.
std::expected<std::vector<std::string>, UninstallFailure> carry_out_removal(const RemovalPlan& plan,
                                                                            const UninstallOptions& options,
                                                                            FileOps& ops);

// Removes the spindle from the game that `game_path` names and gives the notes: its plan, then
// the run that carries it out. A manifest that cannot be read, or a tool folder reached through a
// link, fails before anything is touched; so does a game without a manifest that still holds the
// spindle's files or backups (the message names them and what to do). Damaged entries (outside the
// game or the content folder, listed twice, of an unknown kind, naming a folder) are left alone
// with a note. The manifest stays until the end, so a removal cut short is finished by the next;
// it goes only when nothing of the tool's is left. Otherwise it is written again listing exactly
// the entries left (their backups stay), and the removal fails with a message naming each and
// what to do, so that a later one can finish. Every file or folder of the tool's that cannot be
// deleted (held open by another program, access denied) fails the removal the same way, naming
// it. The settings go last, only when everything else has gone: a removal that stops short keeps
// them. The failure carries the notes of what was done. `game_path` is the path as the user gave
// it (UTF-8).
std::expected<std::vector<std::string>, UninstallFailure> uninstall_from_game(const std::string& game_path,
                                                                              const UninstallOptions& options,
                                                                              FileOps& ops = platform_file_ops());

}  // namespace bs
