#pragma once
// What a job of the window does: one install (or apply) or removal of the spindle for one game
// folder, in this process when the game folder is writable, else through the elevated helper
// run with the command line's own commands. Either way it ends with one text for the status
// line. The work itself is the command line's: the same install, removal, settings and content
// build functions, reached through JobServices so that tests can watch the order.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auswahl/catalogue.h"
#include "auswahl/content_plan.h"
#include "bsini/settings_table.h"
#include "cli/reply.h"
#include "platform/platform.h"
#include "spindel/content_build.h"
#include "spindel/displaced_fixes.h"
#include "spindel/game_lock.h"
#include "spindel/install.h"
#include "spindel/lanthorn_removal.h"
#include "spindel/removal_plan.h"
#include "spindel/status.h"
#include "spindel/uninstall.h"

namespace bs::ui {

// 2 install (or apply), 1 remove keeping the settings, 0 remove everything.
enum class JobMode : std::uint8_t { remove_everything = 0, remove_keep_settings = 1, install = 2 };

// What a job works on: copies taken from the window's state when it starts.
struct JobRequest {
  std::filesystem::path root;  // the game folder
  Selection selection{};       // what the content build is given: the plan's
  SettingValues settings{};
  // The linked Double Agent program, when the window recognised one: its folder is where the
  // build reads the user's Double Agent files.
  std::optional<std::filesystem::path> double_agent_exe;
  // The selection as the user chose it, written back to the game's launcher.ini whole: a choice
  // that cannot be built now stays stored.
  Selection stored_selection{};
  // Each stored choice that is not built, with why, as the install overlay showed it.
  std::vector<std::string> not_built{};
  // Why the plan found that no content is built on this game's container, where content is
  // asked for: the job says it first, and builds nothing where the selection it builds is empty.
  std::optional<std::string> no_content{};
};

// What the job reports: the success text, or the error text.
using JobResult = std::expected<std::string, std::string>;

// What a job will do beyond what the window's state shows, worked out before it starts by the
// checks the job itself makes before it changes anything (`plan_job`), in the job's own words.
struct JobPlanFacts {
  // Why the job stops before it changes anything: the message the job then gives.
  std::optional<std::string> refusal;
  // What becomes of the older tool SCCT Lanthorn's traces; nothing without them.
  std::optional<std::string> older_tool;
  // The older tool's undo will run and write the game's container back to the known original:
  // the one change an install makes to that file.
  bool undo_restores_container = false;
  // What an install does where no install manifest is there: the backups it takes as the game's
  // originals, and the content files no manifest lists, in its own words.
  std::vector<std::string> without_manifest;
  // What an install finds of the game's container before it builds.
  ContainerVerdict container;
  // The files at the spindle's places that an install keeps in the backup folder before it
  // writes its own there (game-relative paths), another program's DLL included.
  std::vector<std::string> replaced_files;
  // Those of them that are the player's fixes, named, which the game runs without while the
  // spindle stands in their place.
  std::vector<DisplacedFix> displaced_fixes;
  // What a removal of everything does with the per-user launcher.ini that every copy of the game
  // on this PC shares (it stays while another copy has the spindle, where it names another game,
  // and where nothing was installed here); `user_settings_named` is the game it names (or the
  // copy that holds the settings kept).
  UserSettingsFate user_settings = UserSettingsFate::none;
  std::string user_settings_named;
  // The per-user launcher.ini holds a link to the user's Double Agent.
  bool user_settings_double_agent = false;
  // What a removal leaves of the tool's, each with the step it then names (its own words), in the
  // order its message gives them: the entries it leaves, what its manifest does not list, links;
  // empty when it takes everything out. `removal_entries_left` counts the entries among them.
  std::vector<std::string> removal_left;
  std::size_t removal_entries_left = 0;
  // The folder lacks the game's program or container and holds no install manifest: the removal
  // touches nothing there, the settings included.
  bool removal_touches_nothing = false;
  // What the removal leaves in the game without stopping: another program's files, the user's.
  std::vector<std::string> removal_stays;
  // What the removal takes out beyond the spindle and its content, each with what it is (a backup
  // that holds the spindle's own bytes).
  // What the removal says of originals whose backup no longer holds them (lost before it runs, or
  // changed by the player), each as the removal says it.
  std::vector<std::string> removal_lost;
  std::vector<std::string> removal_goes;
  // The game has no install manifest and nothing of the spindle's that the removal refuses over:
  // the removal finds nothing this tool installed to take out.
  // The removal finishes what one cut short left of the tool's folder (`cut_short_removal_note`).
  std::optional<std::string> finishes_cut_short;
  bool nothing_installed = false;
  // The install manifest is another game's record of which nothing stands here: the removal's
  // words for it (the folder goes, this game's own files stay as they are).
  std::optional<std::string> foreign_record;
  // The game's program or container is missing: the removal's words, with the store's repair.
  std::optional<std::string> missing_game_file;

  friend bool operator==(const JobPlanFacts&, const JobPlanFacts&) = default;
};

// The operations a job calls; `default_job_services` wires the command line's own.
struct JobServices {
  // Whether the job needs the elevated helper run (BRISCA_SPINDLE_FORCE_HELPER included), or
  // the probe's message.
  std::function<std::expected<bool, std::string>(const std::string& root, bool for_removal)> helper_needed;
  // The game folder's lock, taken before anything of the game folder is written (the write probe
  // included) and held by an in-process job to its end; nothing when the path is not a game.
  std::function<std::expected<std::optional<platform::FileLock>, GameLockRefusal>(const std::string& root)> lock_game;
  std::function<std::expected<InstallStatus, std::string>(const std::filesystem::path& root)> gather_install_status;
  // Every check of an install that can refuse it, asked before its first change (the older
  // tool's undo, where `traces` says its traces are there): `check_install_before_changes`. Not
  // asked when not set.
  std::function<std::expected<void, std::optional<std::string>>(const std::filesystem::path& root, bool traces)>
      check_install;
  std::function<std::expected<LanthornRemoval, BuildFailure>(const std::filesystem::path& root,
                                                             LanthornPurpose purpose)>
      remove_lanthorn_install;
  std::function<std::expected<InstallManifest, InstallFailure>(const std::string& root)> install_spindle_files;
  std::function<std::expected<void, std::string>(const SettingValues&, const std::filesystem::path& root)>
      save_plugin_settings;
  std::function<std::expected<void, std::string>(const std::filesystem::path& root, const Selection&)> save_selection;
  std::function<std::expected<ReportLines, BuildFailure>(const std::filesystem::path& root, const Selection&,
                                                         const std::optional<std::filesystem::path>& da_folder)>
      build_content;
  std::function<std::expected<std::vector<std::string>, UninstallFailure>(const std::string& root, bool keep_settings)>
      uninstall_from_game;
  // The content build driver's services through which a plan asks what the job will find of the
  // older tool's traces and of the container, without writing anything.
  std::function<ContentBuildServices()> plan_services;
  // The plan of a removal from the game, decided by looking only (`plan_removal`): what the removal
  // then carries out. Keeping the settings, it asks no game search for the per-user file's sake.
  // Not asked when not set.
  std::function<RemovalPlan(const std::filesystem::path& root, bool keep_settings)> plan_removal;
  // Runs a command in the elevated helper run and gives its reply.
  std::function<CommandReply(const std::vector<std::string>& args)> run_elevated_helper;
  std::filesystem::path temp_folder;  // where the helper's settings folder is made
  unsigned long process_id = 0;
};

JobServices default_job_services();

// Writes the spindle's settings file of an installed game, as a change on the RENDERER page does:
// under the game folder's lock, and only while the game's install manifest says that the spindle
// is there, so that a removal by another run is never followed by a settings file of a spindle
// that is gone.
std::expected<void, std::string> save_settings_of_installed_game(const SettingValues& values,
                                                                 const std::filesystem::path& root);

// Runs one job on the calling thread and gives its text. The texts the job words itself open
// with a short sentence that says what happened; the installer's own messages pass through as
// the command line gives them.
JobResult run_job(const JobRequest& request, JobMode mode, const JobServices& services);

// What the job of `request` in `mode` will do, worked out by the checks it makes before it
// changes anything, in the order it makes them, and writing nothing; `through_helper` says whether
// it runs in the elevated helper run. It may read the whole container (a large file): it runs off
// the window's thread.
JobPlanFacts plan_job(const JobRequest& request, JobMode mode, bool through_helper, const JobServices& services);

// `<temporary folder>\brisca-spindle_job_<process id>`: the folder that carries an install's
// settings to the helper run, in its subfolder System\BriscaSpindle.
std::filesystem::path job_settings_folder(const std::filesystem::path& temp_folder, unsigned long process_id);

// "Uninstall: {}." with the notes joined by "; ": the notes ending in ".dll removed" counted in
// front as "N spindle file(s) removed" instead of listed, and "your settings were kept" last
// when they were.
std::string uninstall_summary(const std::vector<std::string>& notes, bool settings_kept);


// The text of a removal that stopped short: its message, then what it had done as the summary
// tells it, "{message} Done so far: {items}."; only the message when it had done nothing.
std::string uninstall_failure_text(const std::string& message, const std::vector<std::string>& notes);

// The notes that do not end with ".dll removed".
std::vector<std::string> drop_dll_removed_lines(const std::vector<std::string>& notes);

// The notes that contain "content file", and the others, each in their order.
struct JobNotes {
  std::vector<std::string> content;
  std::vector<std::string> others;
};
JobNotes split_job_notes(const std::vector<std::string>& notes);

// The text, or the running-game text for a failure without one.
std::string take_error_or_running(const std::optional<std::string>& error);

// For a helper's reply of code 0 its "notes"; for any other its "error", or a fixed text when
// it has none.
std::expected<std::vector<std::string>, std::string> helper_error_text(const CommandReply& reply);

}  // namespace bs::ui
