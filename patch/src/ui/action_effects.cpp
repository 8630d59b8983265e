#include "ui/action_effects.h"

#include <fmt/format.h>

#include "game/game_folder.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "text/sentence.h"
#include "text/utf8.h"
#include "ui/apply_action.h"
#include "ui/da_files_check.h"
#include "ui/job_plan.h"
#include "ui/maker.h"

namespace bs::ui {

namespace fs = std::filesystem;

namespace {

// The ids whose side effect or job needs the window.
bool reaches_outside(ActionId id) {
  switch (id) {
    case action::kPlay:
    case action::kWebsite:
    case action::kGetTrestle:
    case action::kBrowseGame:
    case action::kLinkDoubleAgent:
    case action::kInstallContinue:
    case action::kRemoveKeepSettings:
    case action::kRemoveEverything:
      return true;
    default:
      return false;
  }
}

// Whether `inner`, a path with every link resolved, lies inside `folder`, resolved likewise.
bool lies_inside(const fs::path& inner, const fs::path& folder) {
  const fs::path relative = inner.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

void save_launcher_settings(UiState& state, const UiServices& services) {
  if (auto saved = services.save_launcher_settings(state.launcher); !saved) {
    set_status(state, saved.error(), StatusKind::error);
  }
}

struct FileRequest {
  std::string_view title;
  std::string_view file_name;  // the filter's name and pattern
  void (*take)(UiState&, const fs::path&, const UiServices&);
};

constexpr FileRequest kGameRequest{"Select splintercell3.exe in the System folder of the game", "splintercell3.exe",
                                   &choose_game_folder};
// Where the chosen game's program is missing, the dialog never asks for that very file.
constexpr FileRequest kGameWithoutProgramRequest{"Select dynamic-pc.umd in the System folder of the game",
                                                 "dynamic-pc.umd", &choose_game_folder};
constexpr FileRequest kDoubleAgentRequest{"Select SplinterCell4.exe of your Double Agent", "SplinterCell4.exe",
                                          &choose_double_agent_exe};

// The dialog runs with the state given back to the cell; the picked file is taken afterwards.
void pick_file(UiStateCell& cell, std::uintptr_t window, const FileRequest& request, const UiServices& services,
               const ShellServices& shell) {
  const std::optional<fs::path> picked =
      shell.open_file_dialog(window, request.title, request.file_name, request.file_name);
  if (!picked) return;
  cell.with_state([&](UiState& state) { request.take(state, *picked, services); });
}

void show_error(UiStateCell& cell, std::string_view text) {
  cell.with_state([&](UiState& state) { set_status(state, text, StatusKind::error); });
}

// A game that cannot be started says why in the status line rather than doing nothing.
void start_game(UiStateCell& cell, std::uintptr_t window, const ShellServices& shell) {
  const std::optional<fs::path> root = current_game_folder(cell);
  if (!root) return;
  const auto target = play_target(*root, shell.find_games());
  if (!target) {
    show_error(cell,
               "The game cannot be started: System\\splintercell3.exe is not in the game folder, or it leads out of "
               "it. Verify the game files in Steam, or select the game folder again with BROWSE.");
    return;
  }
  if (const auto failed = shell.shell_open(window, target->target, target->folder)) {
    // The reason may come as the system words it, with its own period.
    const std::string_view advice =
        target->folder ? "Verify the game files with the store you got the game from, or reinstall the game, then try "
                         "PLAY again."
                       : "Start Steam and sign in, or verify the game files in Steam, then try PLAY again.";
    show_error(cell, fmt::format("The game could not be started: {}. {}", without_final_period(*failed), advice));
  }
}

void open_web_page(UiStateCell& cell, std::uintptr_t window, std::string_view address, const ShellServices& shell) {
  if (const auto failed = shell.shell_open(window, address, std::nullopt)) {
    show_error(cell, fmt::format("{} could not be opened: {}.", address, without_final_period(*failed)));
  }
}

}  // namespace

ShellServices default_shell_services() {
  ShellServices shell;
  shell.open_file_dialog = [](std::uintptr_t window, std::string_view title, std::string_view type_name,
                              std::string_view pattern) {
    return platform::open_file_dialog(window, title, type_name, pattern);
  };
  shell.shell_open = [](std::uintptr_t window, std::string_view target, const std::optional<fs::path>& folder) {
    return platform::shell_open(window, target, folder);
  };
  shell.find_games = [] { return find_games(); };
  return shell;
}

std::optional<ShellTarget> play_target(const fs::path& root, const std::vector<GameCandidate>& candidates) {
  const fs::path exe = game_exe_path(root);
  const std::string exe_text = path_to_utf8(exe);
  const std::optional<GameCandidate> candidate = find_candidate_for_folder(candidates, root);
  // The search gives a copy either the Steam link or the program's own path to start with; any
  // other text is not trusted to be opened, and the program is started instead.
  if (candidate && candidate->start == steam_start_link()) {
    return ShellTarget{candidate->start, std::nullopt};
  }
  const std::optional<std::string> real_root = platform::final_path(root);
  const std::optional<std::string> real_exe = platform::final_path(exe);
  if (!real_root || !real_exe || !lies_inside(path_from_utf8(*real_exe), path_from_utf8(*real_root))) {
    return std::nullopt;
  }
  return ShellTarget{exe_text, exe.parent_path()};
}

void choose_game_folder(UiState& state, const fs::path& path, const UiServices& services) {
  std::optional<fs::path> root = services.locate_game_root(path);
  // A game whose container or program is missing is taken all the same: picking it again would
  // only repeat the refusal, while START then says what is missing and what brings it back, and
  // its removal works.
  const std::optional<IncompleteGame> incomplete =
      root || !services.incomplete_game ? std::nullopt : services.incomplete_game(path);
  if (incomplete) root = incomplete->root;
  if (!root) {
    set_status(state,
               "No Splinter Cell Chaos Theory was found there. Select System\\splintercell3.exe in the game folder.",
               StatusKind::error);
    return;
  }
  state.settings_removed = false;
  state.launcher.game = *root;
  set_game_folder(state, *root, services);
  if (incomplete) {
    set_status(state, incomplete_game_text(*incomplete), StatusKind::hint);
  } else {
    set_status(state, "Game folder selected.", StatusKind::note);
  }
  save_launcher_settings(state, services);
}

void choose_double_agent_exe(UiState& state, const fs::path& path, const UiServices& services) {
  const auto checked = services.check_da_exe(path);
  if (!checked) {
    // The check's own text says which trace was missing; the user needs only to know that
    // this was not the right file.
    set_status(state, "That is not the Double Agent program file (SplinterCell4.exe).", StatusKind::error);
    return;
  }
  state.double_agent = double_agent_text(*checked, path);
  state.settings_removed = false;
  state.launcher.double_agent_exe = path;
  state.launcher.double_agent_rejected.reset();
  ask_double_agent_files_check(state, services);
  if (double_agent_files_checking(state)) {
    // The verdict on the files comes with the check, off the window's thread.
    state.double_agent_files_check.linked_name = checked->display_name;
    set_status(state, double_agent_link_checking_text(checked->display_name), StatusKind::note);
  } else {
    show_double_agent_link_verdict(state, checked->display_name);
  }
  save_launcher_settings(state, services);
}

void run_action(UiStateCell& cell, std::optional<std::uintptr_t> window, ActionId id, const UiServices& services,
                const ShellServices& shell, const JobLauncher& jobs) {
  if (id == action::kNone) return;
  if (!window && reaches_outside(id)) return;
  const bool busy = cell.with_state([](UiState& state) { return state.busy; });
  switch (id) {
    case action::kPlay:
      if (!busy) start_game(cell, *window, shell);
      break;
    case action::kWebsite:
      open_web_page(cell, *window, kMakerWebAddress, shell);
      break;
    case action::kGetTrestle:
      open_web_page(cell, *window, kTrestleWebAddress, shell);
      break;
    case action::kBrowseGame:
      if (!busy) {
        const bool without_program = cell.with_state(
            [](UiState& state) { return state.incomplete_game.has_value() && state.incomplete_game->program; });
        pick_file(cell, *window, without_program ? kGameWithoutProgramRequest : kGameRequest, services, shell);
      }
      break;
    case action::kLinkDoubleAgent:
      if (!busy) pick_file(cell, *window, kDoubleAgentRequest, services, shell);
      break;
    default:
      break;
  }
  cell.with_state([&](UiState& state) {
    // A job starts from its overlay only once the overlay says what it will do.
    const std::optional<JobMode> mode = job_mode_of(id);
    const bool ready = mode && job_plan_ready(state, *mode);
    apply_action(state, id, services);
    if (ready && window) start_job_thread(state, *mode, *window, jobs, services);
  });
}

}  // namespace bs::ui
