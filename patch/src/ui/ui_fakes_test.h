#pragma once
// A small world of fakes behind UiServices for the tests of the window's state: a screen, the
// environment, the per-user launcher settings, game folders with their stored selections, the
// Double Agent check, the install status and the write probe, with the saves they receive.

#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/action_effects.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace bs::ui_test {

struct FakeWorld {
  platform::ScreenSize screen{1920, 1080};
  std::map<std::string, std::string> env;
  LauncherSettings launcher;
  std::vector<std::filesystem::path> games;            // folders the game-folder check accepts
  std::vector<std::filesystem::path> containerless;    // game folders whose container is missing
  std::vector<std::filesystem::path> programless;      // game folders whose program is missing
  std::optional<std::filesystem::path> found_game;     // what the search finds first
  int searches = 0;
  std::optional<std::string> da_display_name = "Splinter Cell: Double Agent";  // none: the check fails
  std::map<std::filesystem::path, Selection> stored_selection;
  std::map<std::filesystem::path, SettingValues> stored_settings;
  std::optional<InstallStatus> status;  // none: gathering fails
  int status_gathers = 0;
  // The probe answers "needed" for removals only, so a mixed-up flag shows.
  std::optional<std::string> probe_error;
  std::vector<bool> probes;  // for_removal of each probe
  std::optional<std::string> save_error;
  std::vector<LauncherSettings> launcher_saves;
  std::vector<std::pair<std::filesystem::path, SettingValues>> settings_saves;
  ComingSoon coming_soon;  // none unless a test marks some
  DoubleAgentFiles da_files = both_double_agent_files_found();  // beside any linked program
  std::vector<std::filesystem::path> da_file_lookups;             // the programs they were looked for beside
  std::uintmax_t da_files_size = 0;  // in their stamp: a test changes it to make them changed

  ui::UiServices services() {
    ui::UiServices s;
    s.screen_size = [this] { return screen; };
    s.get_env = [this](std::string_view name) -> std::optional<std::string> {
      const auto it = env.find(std::string(name));
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    s.load_launcher_settings = [this](std::int32_t width, std::int32_t height) {
      EXPECT_EQ(width, screen.width);
      EXPECT_EQ(height, screen.height);
      return launcher;
    };
    s.save_launcher_settings = [this](const LauncherSettings& settings) -> std::expected<void, std::string> {
      launcher_saves.push_back(settings);
      if (save_error) return std::unexpected(*save_error);
      return {};
    };
    s.locate_game_root = [this](const std::filesystem::path& path) -> std::optional<std::filesystem::path> {
      for (const auto& game : games) {
        if (game == path) return game;
      }
      return std::nullopt;
    };
    s.incomplete_game = [this](const std::filesystem::path& path) -> std::optional<ui::IncompleteGame> {
      for (const auto& game : containerless) {
        if (game == path) {
          return ui::IncompleteGame{game, game / "System" / "dynamic-pc.umd", false, "The container is missing."};
        }
      }
      for (const auto& game : programless) {
        if (game == path) {
          return ui::IncompleteGame{game, game / "System" / "splintercell3.exe", true, "The program is missing."};
        }
      }
      return std::nullopt;
    };
    s.first_found_game = [this] {
      ++searches;
      return found_game;
    };
    s.check_da_exe = [this](const std::filesystem::path& path) -> std::expected<DaExeInfo, std::string> {
      if (!da_display_name) return std::unexpected("Keine Double-Agent-Programmdatei");
      DaExeInfo info;
      info.path = path.string();
      info.display_name = *da_display_name;
      return info;
    };
    s.find_double_agent_files = [this](const std::filesystem::path& exe) {
      da_file_lookups.push_back(exe);
      return da_files;
    };
    s.double_agent_files_stamp = [this](const std::filesystem::path& exe) {
      return DoubleAgentFilesStamp{exe, {exe.parent_path() / "Common.lin", da_files_size, {}}, {}};
    };
    s.load_selection = [this](const std::filesystem::path& root) { return stored_selection[root]; };
    s.load_plugin_settings = [this](const std::filesystem::path& root, std::int32_t, std::int32_t) {
      const auto it = stored_settings.find(root);
      return it == stored_settings.end() ? default_setting_values() : it->second;
    };
    s.save_plugin_settings = [this](const SettingValues& values,
                                    const std::filesystem::path& root) -> std::expected<void, std::string> {
      settings_saves.emplace_back(root, values);
      if (save_error) return std::unexpected(*save_error);
      return {};
    };
    s.gather_install_status = [this](const std::filesystem::path& root) -> std::expected<InstallStatus, std::string> {
      ++status_gathers;
      const auto among = [&](const std::vector<std::filesystem::path>& games) {
        return std::find(games.begin(), games.end(), root) != games.end();
      };
      if (!status || among(containerless) || among(programless)) return std::unexpected("not a game folder");
      InstallStatus copy = *status;
      copy.root = root;
      return copy;
    };
    s.helper_needed = [this](const std::string&, bool for_removal) -> std::expected<bool, std::string> {
      probes.push_back(for_removal);
      if (probe_error) return std::unexpected(*probe_error);
      return for_removal;
    };
    s.coming_soon = [this] { return coming_soon; };
    return s;
  }
};

// A dialog and a shell that start nothing: they log every call with its owner window and
// answer the dialog with the path a test set (none: the user cancels). `during_dialog` runs
// while the dialog is "open", as the real dialog's message loop would dispatch messages.
struct FakeShell {
  struct DialogCall {
    std::uintptr_t window;
    std::string title;
    std::string type_name;
    std::string pattern;
  };
  struct OpenCall {
    std::uintptr_t window;
    std::string target;
    std::optional<std::filesystem::path> folder;
  };
  std::optional<std::filesystem::path> picked;
  std::function<void()> during_dialog;
  std::vector<GameCandidate> games;
  int searches = 0;
  std::vector<DialogCall> dialogs;
  std::vector<OpenCall> opened;
  std::optional<std::string> open_failure;  // what the shell answers to every open

  ui::ShellServices services() {
    ui::ShellServices s;
    s.open_file_dialog = [this](std::uintptr_t window, std::string_view title, std::string_view type_name,
                                std::string_view pattern) {
      dialogs.push_back({window, std::string(title), std::string(type_name), std::string(pattern)});
      if (during_dialog) during_dialog();
      return picked;
    };
    s.shell_open = [this](std::uintptr_t window, std::string_view target,
                          const std::optional<std::filesystem::path>& folder) {
      opened.push_back({window, std::string(target), folder});
      return open_failure;
    };
    s.find_games = [this] {
      ++searches;
      return games;
    };
    return s;
  }
};

}  // namespace bs::ui_test
