#include "ui/ui_state.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "auswahl/double_agent_needs.h"
#include "auswahl/selection_rules.h"
#include "spindel/spindle_verdict.h"
#include "text/utf8.h"
#include "ui/window_words.h"

namespace bs::ui {

namespace fs = std::filesystem;

namespace {

// The game folder the window starts with. BRISCA_SPINDLE_GAME, when set, decides alone: a value
// that names no game gives no folder rather than falling back to another game.
std::optional<fs::path> initial_game_folder(const LauncherSettings& launcher, const UiServices& services) {
  const std::optional<std::string> forced = services.get_env("BRISCA_SPINDLE_GAME");
  if (forced && !forced->empty()) {
    // A game with one of its own files missing is that game still: START says what is missing.
    const fs::path path = path_from_utf8(*forced);
    if (auto root = services.locate_game_root(path)) return root;
    if (auto incomplete = services.incomplete_game ? services.incomplete_game(path) : std::nullopt) {
      return incomplete->root;
    }
    return std::nullopt;
  }
  if (launcher.game) return launcher.game;
  return services.first_found_game();
}

}  // namespace

std::string double_agent_text(const DaExeInfo& info, const fs::path& path) {
  return fmt::format("{} -- {}", info.display_name, path_to_utf8(path.filename()));
}

UiState ui_state_new(const UiServices& services) {
  UiState state;
  const platform::ScreenSize screen = services.screen_size();
  state.launcher = services.load_launcher_settings(screen.width, screen.height);
  state.coming_soon = services.coming_soon();
  const std::optional<fs::path> folder = initial_game_folder(state.launcher, services);
  take_double_agent_link(state, services);
  set_game_folder(state, folder, services);
  return state;
}

void take_double_agent_link(UiState& state, const UiServices& services) {
  state.double_agent.reset();
  if (state.launcher.double_agent_exe) {
    const auto checked = services.check_da_exe(*state.launcher.double_agent_exe);
    if (checked) state.double_agent = double_agent_text(*checked, *state.launcher.double_agent_exe);
  }
  ask_double_agent_files_check(state, services);
}

void read_state_from_disk(UiState& state, const UiServices& services, bool with_selection) {
  const platform::ScreenSize screen = services.screen_size();
  state.launcher = services.load_launcher_settings(screen.width, screen.height);
  take_double_agent_link(state, services);
  if (with_selection) {
    set_game_folder(state, state.game_folder, services);
    return;
  }
  recheck_install_status(state, services);
}

void set_status(UiState& state, std::string_view text, StatusKind kind) {
  constexpr std::string_view kOsError = " (os error ";
  std::string cleaned;
  while (!text.empty()) {
    const std::size_t start = text.find(kOsError);
    cleaned.append(text.substr(0, start));
    if (start == std::string_view::npos) break;
    const std::size_t close = text.find(')', start + kOsError.size());
    if (close == std::string_view::npos) break;
    text.remove_prefix(close + 1);
  }
  // The installer's words for its steps become the window's buttons here, once for every text:
  // the install button by the caption it has now.
  state.status = window_words(cleaned, install_button(state));
  state.status_kind = kind;
  // A new message closes the view of the old one.
  state.message_view = false;
  state.message_scroll = 0;
}

void set_game_folder(UiState& state, const std::optional<fs::path>& root, const UiServices& services) {
  state.game_folder = root;
  if (root) {
    const platform::ScreenSize screen = services.screen_size();
    state.selection = services.load_selection(*root);
    state.settings = services.load_plugin_settings(*root, screen.width, screen.height);
  } else {
    state.selection = Selection{};
    state.settings = default_setting_values();
  }
  // A stored choice that cannot be built now stays chosen: the page marks it, the plan says it is
  // not built and why, and APPLY writes it back as it was.
  recheck_install_status(state, services);
}

ComingSoon closed_choices(const UiState& state) {
  ComingSoon closed = state.coming_soon;
  if (!state.double_agent) return closed;
  for (std::size_t row = 0; row < kSelectionRowCount; ++row) {
    for (std::size_t choice = 0; choice < selection_rows()[row].choices.size(); ++choice) {
      if (missing_double_agent_files(row, choice, state.double_agent_files).any()) closed.mark(row, choice);
    }
  }
  return closed;
}

void recheck_install_status(UiState& state, const UiServices& services) {
  state.install_status.reset();
  state.incomplete_game.reset();
  state.container_builds_none.reset();
  state.original_after_undo = false;
  if (!state.game_folder) return;
  if (services.look_at_container) {
    ContainerLook look = services.look_at_container(*state.game_folder);
    state.container_builds_none = std::move(look.builds_none);
    state.original_after_undo = look.original_after_undo;
  }
  auto status = services.gather_install_status(*state.game_folder);
  if (!status || status->game_uninstalled) {
    // A game whose container or program is missing, or that was uninstalled with the tool's files
    // left: what is missing and what brings it back on an empty status line (a message already
    // there stays), and START says it too. Only UNINSTALL works there.
    if (services.incomplete_game) state.incomplete_game = services.incomplete_game(*state.game_folder);
    if (state.incomplete_game && state.status.empty()) {
      set_status(state, incomplete_game_text(*state.incomplete_game), StatusKind::hint);
    }
    return;
  }
  state.install_status = std::move(*status);
  // Where what is in the game asks for a step (the spindle's files without a manifest, a tool
  // folder of another game), the status notes say it whole on an empty status line, in the
  // window's words; a message already there stays.
  const SpindleVerdict verdict = spindle_verdict(*state.install_status);
  if (state.status.empty() && verdict.step && !state.install_status->notes.empty()) {
    // The verdict's line opens it, so that the status line's first sentence is short.
    set_status(state, fmt::format("{}. {}", verdict.line, fmt::join(state.install_status->notes, " ")),
               StatusKind::hint);
  }
}

std::string incomplete_game_text(const IncompleteGame& game) {
  if (game.uninstalled) return game.message;
  return fmt::format("This game's System\\{} is missing. {}", game.program ? "splintercell3.exe" : "dynamic-pc.umd",
                     game.message);
}

std::string_view install_button(const UiState& state) {
  return state.install_status ? spindle_verdict(*state.install_status).install : kWindowWords.install;
}

void update_needs_admin(UiState& state, bool for_removal, const UiServices& services) {
  // A probe that fails counts as "not needed": the job's own probe reports the failure.
  state.needs_admin = state.game_folder &&
                      services.helper_needed(path_to_utf8(*state.game_folder), for_removal).value_or(false);
}

ContentPlanFacts content_plan_facts(const UiState& state) {
  ContentPlanFacts facts;
  if (state.double_agent) {
    // A link the window shows without a stored path (as the snapshot mode makes one) counts too.
    facts.double_agent_exe = state.launcher.double_agent_exe.value_or("SplinterCell4.exe");
    facts.double_agent_files = state.double_agent_files;
  } else if (state.launcher.double_agent_rejected) {
    facts.link_problem = state.launcher.double_agent_rejected;
  }
  facts.coming_soon = state.coming_soon;
  if (state.plan_facts) facts.container = state.plan_facts->container;
  return facts;
}

std::optional<std::string> container_verdict_first(const UiState& state) {
  if (!content_asked_beyond_double_agent(state.selection, state.coming_soon)) return std::nullopt;
  // The open install overlay's plan has read the container (after the older tool's undo where that
  // runs first): its verdict stands.
  if (state.install_overlay && state.plan_facts && state.plan_facts->container.kind != ContainerVerdict::Kind::unknown) {
    const ContainerVerdict& container = state.plan_facts->container;
    if (container.kind == ContainerVerdict::Kind::may_build) return std::nullopt;
    return container.why;
  }
  return state.container_builds_none;
}

ContentPlan content_plan_of(const UiState& state) { return plan_content(state.selection, content_plan_facts(state)); }

Selection effective_selection(const UiState& state) {
  Selection selection = content_plan_of(state).built;
  if (selection[kRowSam] == kWeaponHighDetail && selection[kRowGoggles] == kGogglesOriginal) {
    selection[kRowGoggles] = kWeaponHighDetail;
  }
  return selection;
}

}  // namespace bs::ui
