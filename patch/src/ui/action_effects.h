#pragma once
// What an action does outside the window before its state change: PLAY starts the game,
// WEBSITE and GET TRESTLE open the maker's pages, BROWSE and LINK YOUR DOUBLE AGENT ask for a
// file in the system's dialog and take the picked one. `run_action` is the one way every
// action from a click or a key runs: the side effect, then `apply_action`, then the job that
// the id starts.
//
// Only the addresses of maker.h, the Steam client's start link and the game's own program in
// the chosen game folder are ever opened.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/game_search.h"
#include "ui/action_id.h"
#include "ui/job_thread.h"
#include "ui/state_cell.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace bs::ui {

// The shell as the side effects reach it; `default_shell_services` wires the platform's dialog,
// the shell and the game search, tests hand in fakes that start nothing.
struct ShellServices {
  // The open-file dialog owned by the window; nothing when the user cancels or it fails.
  std::function<std::optional<std::filesystem::path>(std::uintptr_t window, std::string_view title,
                                                     std::string_view type_name, std::string_view pattern)>
      open_file_dialog;
  // Asks the shell to open the target, in the working folder when one is given; why it did not,
  // when it did not.
  std::function<std::optional<std::string>(std::uintptr_t window, std::string_view target,
                                           const std::optional<std::filesystem::path>& folder)>
      shell_open;
  // The installed copies of the game that the search finds.
  std::function<std::vector<GameCandidate>()> find_games;
};

ShellServices default_shell_services();

// What PLAY hands to the shell.
struct ShellTarget {
  std::string target;
  std::optional<std::filesystem::path> folder;  // the working folder

  friend bool operator==(const ShellTarget&, const ShellTarget&) = default;
};

// How PLAY starts the game in `root`: the Steam client's start link when the search found this
// folder as a Steam copy; otherwise the game's System\splintercell3.exe with System as the
// working folder, but only while that program, with every link resolved, lies inside the game
// folder. Nothing when it does not (it is missing, or a link leads out of the folder).
std::optional<ShellTarget> play_target(const std::filesystem::path& root, const std::vector<GameCandidate>& candidates);

// Takes a picked file (or folder) as the game folder: its game's root becomes the state's and
// the launcher settings' game, saved at once. A path without a game shows an error and changes
// nothing else.
void choose_game_folder(UiState& state, const std::filesystem::path& path, const UiServices& services);

// Takes a picked file as the Double Agent program when the check recognises it, saved in the
// launcher settings; otherwise shows an error and keeps the program linked before. Its
// Common.lin and CommonTex.lin are checked off the window's thread when that is needed; the
// status line says so, and gives what was found of them once the check is done.
void choose_double_agent_exe(UiState& state, const std::filesystem::path& path, const UiServices& services);

// Runs one action: its side effect, its state change, the job that 930, 932 and 933 start. The
// state is never held while a dialog or the shell is at work, since their own message loops
// dispatch the window's messages meanwhile. Without a window (a run with no screen) the ids
// that would open something or start a job do nothing at all.
void run_action(UiStateCell& cell, std::optional<std::uintptr_t> window, ActionId id, const UiServices& services,
                const ShellServices& shell, const JobLauncher& jobs);

}  // namespace bs::ui
