#pragma once
// The commands --install and --uninstall: one install or removal of the spindle for one game
// folder in this process, answered with one JSON reply. This is also what the elevated helper
// run executes.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/double_agent_files.h"
#include "auswahl/launcher_settings.h"
#include "auswahl/catalogue.h"
#include "auswahl/content_plan.h"
#include "cli/reply.h"
#include "spindel/content_build.h"
#include "platform/platform.h"
#include "spindel/game_lock.h"
#include "spindel/status.h"
#include "spindel/uninstall.h"

namespace bs {

// Whether a report line of the content build is meant for the user: the line that counts the
// installed content files (any line containing "content file") and the HUD skin note.
bool is_user_note(std::string_view line);

// Appends the report lines that are notes for the user, in their order.
void filter_content_notes(std::vector<std::string>& notes, const std::vector<std::string>& report_lines);

// What a build of this selection asks of the content build.
ContentRequest content_request_for(const Selection& selection);

// Takes the lock of the game folder that `game_path` names (UTF-8, as the user gave it); nothing
// to hold when the path is not a game folder, whose message the next step then gives.
std::expected<std::optional<platform::FileLock>, std::string> lock_named_game_folder(const std::string& game_path);
// The same, with the refusal telling whether it was for want of access.
std::expected<std::optional<platform::FileLock>, GameLockRefusal> try_lock_named_game_folder(
    const std::string& game_path);

// How --install's note of a content build that failed begins: "Content not built: {why}".
inline constexpr std::string_view kContentNotBuiltNote = "Content not built: ";

// The removal's options as the program uses them: the spindle's own digests, the other copies
// of the game found on this machine, the per-user data folder and the setup-result file.
UninstallOptions default_uninstall_options(bool keep_settings);

// What the install asks of the rest of the program; tests hand in fakes.
struct InstallServices {
  StatusServices status;
  // The content build driver's services for the selection the install arrives at, with the
  // folder of the user's Double Agent program when one is linked.
  std::function<ContentBuildServices(const Selection& selection,
                                     const std::optional<std::filesystem::path>& double_agent_folder)>
      content_build;
  // The Double Agent program the per-user launcher settings name, when it is recognised.
  std::function<std::optional<std::filesystem::path>()> double_agent_exe;
  // Why a program the per-user launcher settings name was not taken; nothing when none is named
  // or it was recognised (and when not set).
  std::function<std::optional<DoubleAgentLinkProblem>()> double_agent_link_problem;
  // Which of Common.lin and CommonTex.lin the linked Double Agent has, given its program's folder;
  // nothing when the build does not read the user's files (the program's store gives the parts).
  std::function<std::optional<DoubleAgentFiles>(const std::filesystem::path& double_agent_exe)> double_agent_files;
  // The choices this build cannot make; a stored selection drops them with a note.
  ComingSoon coming_soon;
  // The per-user launcher settings file, when there is a per-user folder; checked for its size
  // before anything is changed.
  std::function<std::optional<std::filesystem::path>()> user_launcher_ini;
};

InstallServices default_install_services();

// The note after a build that installed content: where it is, and that the game does not load it.
inline constexpr std::string_view kContentNotLoadedNote =
    "The content is in System\\BriscaSpindle\\content; this version of the spindle does not load it into the game "
    "yet.";

// The note after an install where the game has the spindle's settings file (taken by this
// install or kept from before): the spindle of this version reads no setting.
inline constexpr std::string_view kSettingsNotAppliedNote =
    "This version of the spindle does not apply the settings in BriscaSpindle.ini yet.";

// The note after a failed content build while content of an earlier one is installed: the build
// leaves that content in place, and it was built for the earlier selection.
std::string earlier_content_kept_note(std::size_t files);

// Every check of an install that can refuse it, asked before anything in the game is changed:
// where the older tool's traces are in the game, those of their undo through `undo_services`
// (`check_lanthorn_removal`; null: no traces), then those of the spindle's install
// (`check_spindle_install`). The failure is a message, or nothing when the game is running.
// --install and the window's install job ask them in this order before the undo.
std::expected<void, std::optional<std::string>> check_install_before_changes(
    const std::string& game_path, const ContentBuildServices* undo_services);

// Installs the spindle's files, takes the settings of --take-settings, applies the game's
// selection and builds its content: {"ok":true,"installiert":"2.01","notes":[...]}, or an
// error reply (code 1, or 3 when the game is running). The notes tell every value of the stored
// selection that was ignored, every choice that was not built and why, and where a build step
// failed, which file to mend.
CommandReply cmd_install(const std::string& game_path, const std::optional<std::string>& settings_folder,
                         const InstallServices& services = default_install_services());

// The reply to a removal: {"ok":true,"notes":[...]}, or the error reply, which for a removal
// that stopped short after doing something also carries the notes of what it did:
// {"ok":false,"code":1,"error":"...","notes":[...]}.
CommandReply uninstall_reply(const std::expected<std::vector<std::string>, UninstallFailure>& removal);

// The note of --uninstall on the older tool's files still in the game (`leftovers` as
// `list_container_leftovers` names them), which it leaves: what undoes them (--install, and the
// window's INSTALL and REMOVE) and how to take them out by hand.
std::string lanthorn_left_note(const GameFolder& game, const std::vector<std::string>& leftovers);

// Removes everything the manifest lists and answers with `uninstall_reply`.
CommandReply cmd_uninstall(const std::string& game_path, bool keep_settings);

}  // namespace bs
