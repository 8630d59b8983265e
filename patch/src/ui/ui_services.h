#pragma once
// What the window's state reaches outside itself for: the screen, the environment, the
// per-user launcher settings, the game folder check and search, the Double Agent check, the
// game's selection and spindle settings, its install status and the write-access probe.
// `default_ui_services` wires the real ones; tests hand in fakes.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "auswahl/catalogue.h"
#include "auswahl/launcher_settings.h"
#include "bsini/settings_table.h"
#include "dagent/da_exe.h"
#include "platform/platform.h"
#include "spindel/content_build.h"
#include "spindel/status.h"
#include "ui/jobs.h"

namespace bs::ui {

// A game folder whose content container or program is missing (or a link that leads nowhere
// stands in its place), or both where the game was uninstalled and left the tool's files under a
// manifest written there: no game for an install, but one the spindle can be removed from.
struct IncompleteGame {
  std::filesystem::path root;
  std::filesystem::path missing;  // the file's full path (the program's where both are gone)
  bool program = false;           // the program is missing (else the container)
  std::string message;            // what is missing and the store's repair, as the commands say it
  bool recorded = false;          // an install manifest stands in its tool folder: a removal has work there
  bool uninstalled = false;       // both are gone: the game was uninstalled, the tool's files stay
};

// What the window knows of a game's container before an install's plan reads it whole.
struct ContainerLook {
  // Why no content is built on it (the container as an install finds it: after the older tool's
  // undo where that runs first).
  std::optional<std::string> builds_none;
  // The older tool's traces are there, and its undo gives the known original back: what the
  // window says of the content is said of that original.
  bool original_after_undo = false;
};

struct UiServices {
  // The primary screen, 1920 x 1080 when the system reports a side that is not positive.
  std::function<platform::ScreenSize()> screen_size;
  std::function<std::optional<std::string>(std::string_view name)> get_env;
  std::function<LauncherSettings(std::int32_t screen_width, std::int32_t screen_height)> load_launcher_settings;
  std::function<std::expected<void, std::string>(const LauncherSettings&)> save_launcher_settings;
  // The root of the game folder that a path names, or nothing when it is not a game folder.
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> locate_game_root;
  // Where a path is not a game folder only because one of the game's own files is missing (its
  // content container or its program, the other there): the game, so that picking the folder
  // again is not all the window can ask for, and the removal, which reads neither, is offered.
  // Nothing otherwise, or where not given.
  std::function<std::optional<IncompleteGame>(const std::filesystem::path&)> incomplete_game;
  // The folder of the first installed game that the search finds.
  std::function<std::optional<std::filesystem::path>()> first_found_game;
  std::function<std::expected<DaExeInfo, std::string>(const std::filesystem::path&)> check_da_exe;
  // Common.lin and CommonTex.lin of the Double Agent whose program is at that path, as the
  // content build would read them; both found when the build takes that content from the
  // program's own data instead. It reads both files whole, so it runs on a check's own thread
  // (da_files_check.h), with nothing of the window's state.
  std::function<DoubleAgentFiles(const std::filesystem::path& double_agent_exe)> find_double_agent_files;
  // Where those files are, with their sizes and times, without reading them: a check is needed
  // again only when this changes. It is called on the window's thread, the lookup above never.
  std::function<DoubleAgentFilesStamp(const std::filesystem::path& double_agent_exe)> double_agent_files_stamp;
  std::function<Selection(const std::filesystem::path& root)> load_selection;
  std::function<SettingValues(const std::filesystem::path& root, std::int32_t screen_width,
                              std::int32_t screen_height)>
      load_plugin_settings;
  // Writes a changed setting into an installed game (under the game folder's lock, only while the
  // spindle is installed there).
  std::function<std::expected<void, std::string>(const SettingValues&, const std::filesystem::path& root)>
      save_plugin_settings;
  std::function<std::expected<InstallStatus, std::string>(const std::filesystem::path& root)> gather_install_status;
  // Whether an install (or removal) in the game needs the elevated helper run, the environment's
  // BRISCA_SPINDLE_FORCE_HELPER included; a message when the probe fails.
  std::function<std::expected<bool, std::string>(const std::string& root, bool for_removal)> helper_needed;
  // The choices this build cannot make (they are shown as coming soon).
  std::function<ComingSoon()> coming_soon;
  // What START and the summary say of the game's container before an install's plan reads it
  // whole: why no content is built on it, where that shows without reading it whole (this build
  // knows no original, or the container's size is not the original's); with the older tool's
  // traces, what its undo will give back, read without writing where the container is small.
  // Nothing where only the job's full check can tell, or without it.
  std::function<ContainerLook(const std::filesystem::path& root)> look_at_container;
  // The facts of a job's plan (`plan_job` with the program's own job services), for the job the
  // window would start now and whether it runs through the elevated helper; without it the plan
  // knows none of them.
  std::function<JobPlanFacts(const JobRequest& request, JobMode mode, bool through_helper)> job_plan_facts;
  // Works out a job's plan off the window's thread (it may read the whole container); without it
  // the plan is worked out at once.
  std::function<std::future<JobPlanFacts>(std::function<JobPlanFacts()> work)> plan_in_background;
};

UiServices default_ui_services();

// What the window knows of the game's container at `root` before an install's plan reads it
// whole, with the build's services (its known original, its look for the older tool's traces
// and the undo's outlook): `UiServices::look_at_container` with the program's own.
ContainerLook look_at_container(const std::filesystem::path& root, const ContentBuildServices& build);

}  // namespace bs::ui
