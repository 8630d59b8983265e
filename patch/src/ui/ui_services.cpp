#include "ui/ui_services.h"

#include "assets/choice_assets.h"
#include "assets/double_agent_files.h"
#include "auswahl/selection_file.h"
#include "bsini/plugin_settings.h"
#include "elevation/write_probe.h"
#include "game/game_folder.h"
#include "search/game_search.h"
#include "spindel/content_build.h"
#include "spindel/default_services.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindle_files.h"
#include "ui/jobs.h"

namespace bs::ui {

namespace {

// Whether a file or folder of the install manifest no longer fits a path Windows can open at the
// game's present place, which makes the removal refuse (the rule of the removal itself).
bool manifest_too_long_here(const std::filesystem::path& root) {
  const std::optional<InstallManifest> manifest = read_install_manifest(root);
  if (!manifest) return false;
  for (const auto* list : {&manifest->content, &manifest->dirs, &manifest->content_dirs}) {
    for (const std::string& relative : *list) {
      if (entry_too_long_here(root, relative)) return true;
    }
  }
  for (const ManifestFile& file : manifest->files) {
    if (entry_too_long_here(root, file.path)) return true;
  }
  return false;
}

}  // namespace

UiServices default_ui_services() {
  namespace fs = std::filesystem;
  UiServices services;
  services.screen_size = [] { return platform::primary_screen_size_or_default(); };
  services.get_env = [](std::string_view name) { return platform::get_env(name); };
  services.load_launcher_settings = [](std::int32_t width, std::int32_t height) {
    return load_launcher_settings(width, height);
  };
  services.save_launcher_settings = [](const LauncherSettings& settings) { return save_launcher_settings(settings); };
  services.locate_game_root = [](const fs::path& path) -> std::optional<fs::path> {
    auto folder = locate_game_folder(path);
    if (!folder) return std::nullopt;
    return std::move(folder->root);
  };
  services.first_found_game = []() -> std::optional<fs::path> {
    auto games = find_games();
    if (games.empty()) return std::nullopt;
    return std::move(games.front().folder);
  };
  services.check_da_exe = [](const fs::path& path) { return check_da_exe_file(path); };
  services.find_double_agent_files = [](const fs::path& exe) {
    return built_in_store_reads_users_double_agent_files() ? find_double_agent_files(exe) : both_double_agent_files_found();
  };
  services.double_agent_files_stamp = [](const fs::path& exe) { return double_agent_files_stamp(exe); };
  services.load_selection = [](const fs::path& root) { return load_selection(root); };
  services.load_plugin_settings = [](const fs::path& root, std::int32_t width, std::int32_t height) {
    return load_plugin_settings(root, width, height);
  };
  services.save_plugin_settings = [](const SettingValues& values, const fs::path& root) {
    return save_settings_of_installed_game(values, root);
  };
  services.gather_install_status = [](const fs::path& root) {
    return gather_install_status(root, default_status_services());
  };
  services.helper_needed = [](const std::string& root, bool for_removal) { return helper_needed(root, for_removal); };
  services.coming_soon = [] { return built_in_coming_soon(); };
  services.job_plan_facts = [](const fs::path& root, bool for_removal) {
    JobPlanFacts facts;
    facts.original_known = configured_original_umd().has_value();
    if (for_removal) {
      // The same question the removal asks before it deletes the per-user launcher.ini.
      facts.other_copy_has_spindle = other_copy_installed(find_games(), root);
      facts.removal_refused = manifest_too_long_here(root);
    } else {
      facts.install_refusal = install_path_refusal(root, spindle_files());
    }
    return facts;
  };
  return services;
}

}  // namespace bs::ui
