#include "ui/ui_services.h"

#include <exception>
#include <memory>

#include "assets/choice_assets.h"
#include "assets/double_agent_files.h"
#include "auswahl/selection_file.h"
#include "bsini/plugin_settings.h"
#include "elevation/write_probe.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "search/game_search.h"
#include "spindel/content_build.h"
#include "spindel/default_services.h"
#include "spindel/lanthorn_removal.h"
#include "spindel/manifest.h"
#include "text/utf8.h"
#include "ui/jobs.h"

namespace bs::ui {

ContainerLook look_at_container(const std::filesystem::path& root, const ContentBuildServices& build) {
  namespace fs = std::filesystem;
  const auto game = locate_game_folder(root);
  if (!game) return {};
  const std::optional<OriginalUmd>& original = build.original_umd;
  // The note's first sentence: what it is, without the steps for the copy's store.
  const auto not_original = [] {
    const std::string note = not_original_note(std::nullopt);
    return ContainerLook{note.substr(0, note.find(". ") + 1)};
  };
  // A build that knows no original builds on no container.
  if (!original) return not_original();
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(game->container, ec);
  // A container that cannot be read is named by the job. One of the original's size only its
  // digest tells, which the install's plan reads; where the size is not known, the digest of a
  // small container (no release's is) is read here, a large one's left to the plan.
  constexpr std::uintmax_t kSmallContainer = std::uintmax_t{16} << 20;
  if (ec) return {};
  if (build.list_leftovers && !build.list_leftovers(game->system).empty()) {
    // With the older tool's traces an install builds on the container its undo gives back: that
    // is worked out as the plan does, writing nothing, where the container is small.
    if (size > kSmallContainer) return {};
    const LanthornOutlook outlook = lanthorn_outlook(root, build, LanthornPurpose::install);
    if (outlook.refusal) return {};  // the plan says the refusal
    if (outlook.no_content) return not_original();
    return ContainerLook{std::nullopt, outlook.said.has_value()};
  }
  if (original->size && size == *original->size) return {};
  if (!original->size) {
    if (size > kSmallContainer) return {};
    const auto is_original = is_original_umd(game->container, original);
    if (!is_original || *is_original) return {};
  }
  return not_original();
}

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
  services.incomplete_game = [](const fs::path& path) -> std::optional<IncompleteGame> {
    const auto recorded = [](const fs::path& root) { return platform::is_file(manifest_path(root)); };
    if (auto folder = locate_game_folder_without_container(path)) {
      return IncompleteGame{folder->root, folder->container, false, not_a_game_folder_message(path),
                            recorded(folder->root)};
    }
    if (auto folder = locate_game_folder_without_program(path)) {
      return IncompleteGame{folder->root, game_exe_path(folder->root), true, not_a_game_folder_message(path),
                            recorded(folder->root)};
    }
    if (auto folder = locate_uninstalled_game_folder(path)) {
      return IncompleteGame{folder->root, game_exe_path(folder->root), true, not_a_game_folder_message(path), true,
                            true};
    }
    return std::nullopt;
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
  services.look_at_container = [](const fs::path& root) {
    return look_at_container(root, default_content_build_services(Selection{}, std::nullopt));
  };
  services.job_plan_facts = [](const JobRequest& request, JobMode mode, bool through_helper) {
    return plan_job(request, mode, through_helper, default_job_services());
  };
  services.plan_in_background = [](std::function<JobPlanFacts()> work) {
    // A thread of its own whose result nobody waits for once the overlay is gone: dropping the
    // future never blocks the window's thread (as one of std::async would).
    auto promise = std::make_shared<std::promise<JobPlanFacts>>();
    std::future<JobPlanFacts> result = promise->get_future();
    const auto run = [promise, work = std::move(work)] {
      try {
        promise->set_value(work());
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    };
    // Where no thread can be started the plan is worked out at once.
    if (platform::start_detached_thread(run)) run();
    return result;
  };
  return services;
}

}  // namespace bs::ui
