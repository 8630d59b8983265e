#include "ui/jobs.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>
#include <utility>

#include "assets/double_agent_files.h"
#include "auswahl/selection_file.h"
#include "bsini/plugin_settings.h"
#include "game/game_folder.h"
#include "elevation/helper_run.h"
#include "elevation/result_files.h"
#include "elevation/write_probe.h"
#include "ini/ini.h"
#include "json/json.h"
#include "search/game_search.h"
#include "spindel/commands.h"
#include "spindel/default_services.h"
#include "spindel/file_ops.h"
#include "spindel/install.h"
#include "spindel/install_words.h"
#include "spindel/lanthorn_removal.h"
#include "spindel/manifest.h"
#include "spindel/removal_plan.h"
#include "spindel/spindle_files.h"
#include "spindel/uninstall.h"
#include "text/sentence.h"
#include "text/utf8.h"
#include "ui/replaced_files.h"

namespace bs::ui {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDllRemoved = ".dll removed";
constexpr std::string_view kHelperWithoutText =
    "The helper with administrator rights reported an error without a text.";

JobResult failed(std::string text) { return std::unexpected(std::move(text)); }

// Whether the content build's last note ("{} loose content file(s) installed") counts any file.
bool counts_content_files(std::string_view note) {
  std::size_t files = 0;
  const auto [end, error] = std::from_chars(note.data(), note.data() + note.size(), files);
  return error == std::errc{} && end != note.data() && files > 0;
}

// What every install writes, and that this version's spindle does not apply the settings.
constexpr std::string_view kWritten = "spindle and settings written (settings not applied yet)";

std::string in_the_game(std::string_view version, std::string_view last_content_note) {
  if (last_content_note.empty()) return fmt::format("Brisca Spindle v{} is in the game: {}.", version, kWritten);
  const std::string written =
      fmt::format("Brisca Spindle v{} is in the game: {}, {}.", version, kWritten, last_content_note);
  return counts_content_files(last_content_note) ? fmt::format("{} {}", written, kContentNotLoadedNote) : written;
}

// After a failed content build the spindle is in the game all the same: the first sentence says
// so, the next why.
std::string content_not_built(std::string_view version, std::string_view why) {
  return fmt::format("Brisca Spindle v{} is in the game: {}, but the content was not built. {}", version, kWritten,
                     capitalised(closed_sentence(why)));
}

// The first sentence of an install after which the older tool's undo left no container to build
// on (its traces stay, or the container is not the known original); the undo's note says why.
std::string in_the_game_without_content(std::string_view version) {
  return fmt::format("Brisca Spindle v{} is in the game: {}; no content was built on this container.", version,
                     kWritten);
}

std::string joined(const std::vector<std::string>& notes) { return fmt::format("{}", fmt::join(notes, " ")); }

// The game's settings and selection files keep their other lines when the job writes them: one
// that is there but cannot be read whole stops the job before anything is changed.
std::optional<std::string> unreadable_settings(const fs::path& root) {
  const std::array<fs::path, 2> files = {plugin_settings_path(root), game_launcher_ini_path(root)};
  return unreadable_ini_file(files);
}

// The install's first refusals, in the order it asks them, before it looks at anything else: paths
// too long for the spindle or the chosen content, settings that cannot be read. The helper's
// --install asks the same.
std::optional<std::string> first_install_refusal(const fs::path& root, const Selection& selection) {
  if (auto refused = install_path_refusal(root, spindle_files())) return refused;
  if (auto refused = content_path_refusal(root, selection)) return refused;
  if (auto refused = content_users_refusal(root, selection)) return refused;
  return unreadable_settings(root);
}

JobResult install_in_process(const fs::path& root, const InstallStatus& status, const JobRequest& request,
                             const JobServices& s) {
  if (status.running) return failed(std::string(kGameRunningMessage));
  // Refused before anything, the older tool's undo included, is changed.
  if (auto refused = first_install_refusal(root, request.selection)) return failed(std::move(*refused));
  // As on the command line, every other check that can refuse the install comes before its
  // first change, the older tool's undo.
  if (s.check_install) {
    if (auto refused = s.check_install(root, !status.legacy.empty()); !refused) {
      return failed(take_error_or_running(refused.error()));
    }
  }
  // The first sentence tells the outcome; what the older tool's undo came to and each choice
  // that was not built follow it.
  std::vector<std::string> details;
  // As on the command line: where the older tool's traces stay on a container that is not the
  // known original, the spindle goes in and no content is built.
  bool build = true;
  std::optional<LanthornRemoval> undone;
  if (!status.legacy.empty()) {
    auto removed = s.remove_lanthorn_install(root, LanthornPurpose::install);
    if (!removed) return failed(error_text_or_running(removed.error()));
    details.push_back(removed->note);
    build = !removed->container_not_original;
    undone = std::move(*removed);
  }
  // A step that fails after the undo says what the undo did, which stays done.
  const auto failed_after = [&](std::string message) {
    return failed(undone ? failed_after_undo(message, *undone) : std::move(message));
  };
  const bool listed_before = read_install_manifest(root).has_value();
  const auto manifest = s.install_spindle_files(path_to_utf8(root));
  if (!manifest) return failed_after(take_error_or_running(manifest.error()));
  if (!listed_before && !manifest->content.empty()) details.push_back(adopted_content_note(manifest->content.size()));
  // The player's fixes whose place the spindle took, as the command line's reply names them.
  if (auto fixes = displaced_fixes_note(fixes_the_install_took(root, *manifest))) details.push_back(std::move(*fixes));
  if (auto saved = s.save_plugin_settings(request.settings, root); !saved) return failed_after(std::move(saved.error()));
  if (auto saved = s.save_selection(root, request.stored_selection); !saved) {
    return failed_after(std::move(saved.error()));
  }
  const auto told = [&](std::string first) {
    std::vector<std::string> all = {std::move(first)};
    all.insert(all.end(), details.begin(), details.end());
    all.insert(all.end(), request.not_built.begin(), request.not_built.end());
    return joined(all);
  };
  if (!build) return told(in_the_game_without_content(manifest->version));
  // Content is asked for, none of it is left to build (what the Double Agent lacks is not
  // built), and the container builds none anyway: that is what the job says, and all it says.
  if (request.no_content && !selection_asks_for_content(request.selection)) {
    if (!manifest->content.empty()) details.insert(details.begin(), earlier_content_kept_note(manifest->content.size()));
    return failed(told(content_not_built(manifest->version, *request.no_content)));
  }
  std::optional<fs::path> double_agent_folder;
  if (request.double_agent_exe) double_agent_folder = request.double_agent_exe->parent_path();
  const auto built = s.build_content(root, request.selection, double_agent_folder);
  if (!built) {
    // A step that failed on one of the user's Double Agent files is told in English, naming the
    // file and what to do, as the command line tells it.
    const std::optional<std::string>& message = built.error().message;
    const std::string why =
        message ? content_failure_text(*message, double_agent_folder) : std::string(kGameRunningMessage);
    // The spindle is in the game by now: the line says so before it says why the content is not.
    // The content of the earlier build stays; that is said right after why.
    if (!manifest->content.empty()) details.insert(details.begin(), earlier_content_kept_note(manifest->content.size()));
    return failed(told(content_not_built(manifest->version, why)));
  }
  // The user's files in the content folder stay as they are, and the result names them.
  if (auto users = users_content_note(root)) details.push_back(std::move(*users));
  // The build's last note counts the loose content files; its other notes are not shown.
  const std::string last = built->empty() ? std::string() : built->back();
  return told(in_the_game(manifest->version, last));
}

// Makes the settings folder of the helper run new: whatever stands at its place goes first (a
// link or junction as a link, never followed), and each level is then created where nothing
// may stand, so the files are never written through something planted there.
std::expected<fs::path, std::string> prepare_settings_folder(const fs::path& folder) {
  const fs::path settings = folder / "System" / "BriscaSpindle";
  // What cannot be removed makes the creation below fail, which says so.
  (void)remove_tree(folder);
  for (const fs::path& level : {folder, folder / "System", settings}) {
    if (const std::error_code error = platform::create_directory(level)) {
      return std::unexpected(fmt::format("The settings could not be prepared in {}: {}.", path_to_utf8(settings),
                                         platform::io_error_text(error)));
    }
  }
  return settings;
}

JobResult install_through_helper(const fs::path& root, const InstallStatus& status, const JobRequest& request,
                                 const JobServices& s) {
  if (status.running) return failed(std::string(kGameRunningMessage));
  if (auto unreadable = unreadable_settings(root)) return failed(std::move(*unreadable));
  const fs::path folder = job_settings_folder(s.temp_folder, s.process_id);
  const auto settings = prepare_settings_folder(folder);
  if (!settings) return failed(settings.error());
  // The game's own files go along, so that the helper keeps their other lines.
  for (const fs::path& source : {plugin_settings_path(root), game_launcher_ini_path(root)}) {
    if (!platform::is_file(source)) continue;
    if (const std::error_code error = platform::copy_file_new(source, *settings / source.filename())) {
      return failed(fmt::format("{} could not be read: {}.", path_to_utf8(source), platform::io_error_text(error)));
    }
  }
  if (auto saved = s.save_plugin_settings(request.settings, folder); !saved) return failed(std::move(saved.error()));
  if (auto saved = s.save_selection(folder, request.stored_selection); !saved) return failed(std::move(saved.error()));

  const CommandReply reply =
      s.run_elevated_helper({"--install", "--game", path_to_utf8(root), "--take-settings", path_to_utf8(*settings)});
  const auto notes = helper_error_text(reply);
  (void)remove_tree(folder);
  if (!notes) return failed(notes.error());

  JobNotes split = split_job_notes(*notes);
  // The helper's own note on where the content went is said once, after the line that counts it;
  // its note on the settings is said by the first sentence.
  std::erase(split.others, std::string(kContentNotLoadedNote));
  std::erase(split.others, std::string(kSettingsNotAppliedNote));
  // A content build that failed in the helper ends the job as one that failed here does.
  const auto not_built = std::find_if(split.others.begin(), split.others.end(),
                                      [&](const std::string& note) { return note.starts_with(kContentNotBuiltNote); });
  if (not_built != split.others.end()) {
    const std::string why = not_built->substr(kContentNotBuiltNote.size());
    split.others.erase(not_built);
    split.others.insert(split.others.begin(), content_not_built(kToolVersion, why));
    return failed(joined(split.others));
  }
  split.others.insert(split.others.begin(),
                      in_the_game(kToolVersion, split.content.empty() ? "" : split.content.back()));
  return joined(split.others);
}

// The summary of a removal's notes, followed by the note on the per-user launcher.ini that stayed
// for another copy of the game (a sentence of its own, not an item of the summary).
std::vector<std::string> removal_summary(std::vector<std::string> notes, bool settings_kept) {
  const auto stays = std::find_if(notes.begin(), notes.end(), [](const std::string& n) { return is_user_settings_note(n); });
  std::optional<std::string> stayed;
  if (stays != notes.end()) {
    stayed = std::move(*stays);
    notes.erase(stays);
  }
  std::vector<std::string> all = {uninstall_summary(notes, settings_kept)};
  if (stayed) all.push_back(std::move(*stayed));
  return all;
}

// A removal refuses a game moved to a path too long for its manifest's entries before it changes
// anything, the older tool's undo included.
std::optional<std::string> moved_game_refusal_of(const fs::path& root) {
  const std::optional<InstallManifest> manifest = read_install_manifest(root);
  return manifest ? moved_game_refusal(root, *manifest) : std::nullopt;
}

// Whether the game holds settings that a removal keeping them keeps: the spindle's settings file
// or the game's launcher.ini with the selection. Asked before the removal.
bool game_has_settings(const fs::path& root) {
  return platform::is_file(plugin_settings_path(root)) || platform::is_file(game_launcher_ini_path(root));
}

JobResult remove_in_process(const fs::path& root, const InstallStatus& status, JobMode mode, const JobServices& s) {
  const bool keep = mode == JobMode::remove_keep_settings;
  const bool settings_kept = keep && game_has_settings(root);
  if (auto refused = moved_game_refusal_of(root)) return failed(std::move(*refused));
  // The removal's own refusals come before the older tool's undo, so that a removal refused
  // changes nothing, as the overlay said. They do not depend on the settings: its plan keeping them
  // needs no game search.
  if (s.plan_removal) {
    if (auto refused = s.plan_removal(root, true).refusal) return failed(take_error_or_running(*refused));
  }
  // The removal's own outcome comes first; what the older tool's undo came to follows it.
  std::vector<std::string> details;
  if (!status.legacy.empty()) {
    auto removed = s.remove_lanthorn_install(root, LanthornPurpose::removal);
    if (!removed) return failed(error_text_or_running(removed.error()));
    details.push_back(std::move(removed->note));
  }
  const auto removal = s.uninstall_from_game(path_to_utf8(root), keep);
  if (!removal && !removal.error()) return failed(std::string(kGameRunningMessage));
  std::vector<std::string> all;
  if (!removal) {
    // What was done before the stop is told along with it, as the command line's reply does.
    all.push_back(uninstall_failure_text(*removal.error(), removal.error().notes));
  } else {
    all = removal_summary(*removal, settings_kept);
  }
  all.insert(all.end(), details.begin(), details.end());
  return removal ? JobResult(joined(all)) : failed(joined(all));
}

JobResult remove_through_helper(const fs::path& root, const InstallStatus& status, JobMode mode,
                                const JobServices& s) {
  if (status.running) return failed(std::string(kGameRunningMessage));
  const bool keep = mode == JobMode::remove_keep_settings;
  const bool settings_kept = keep && game_has_settings(root);
  std::vector<std::string> args = {"--uninstall", "--game", path_to_utf8(root)};
  if (keep) args.emplace_back("--keep-settings");
  const CommandReply reply = s.run_elevated_helper(args);
  const auto notes = helper_error_text(reply);
  // A removal that stopped short replies with the notes of what it had done, too.
  if (!notes) return failed(uninstall_failure_text(notes.error(), json_string_array(reply.json, "notes")));
  return joined(removal_summary(*notes, settings_kept));
}

}  // namespace

JobServices default_job_services() {
  JobServices s;
  s.helper_needed = [](const std::string& root, bool for_removal) { return helper_needed(root, for_removal); };
  s.lock_game = [](const std::string& root) { return try_lock_named_game_folder(root); };
  s.gather_install_status = [](const fs::path& root) { return gather_install_status(root, default_status_services()); };
  s.check_install = [](const fs::path& root, bool traces) {
    const ContentBuildServices undo = default_content_build_services(Selection{}, std::nullopt);
    return check_install_before_changes(path_to_utf8(root), traces ? &undo : nullptr);
  };
  s.remove_lanthorn_install = [](const fs::path& root, LanthornPurpose purpose) {
    return remove_lanthorn_install(root, default_content_build_services(Selection{}, std::nullopt), purpose);
  };
  s.plan_services = [] { return default_content_build_services(Selection{}, std::nullopt); };
  s.install_spindle_files = [](const std::string& root) { return install_spindle_files(root, spindle_files()); };
  s.save_plugin_settings = [](const SettingValues& values, const fs::path& root) {
    return save_plugin_settings(values, root);
  };
  s.save_selection = [](const fs::path& root, const Selection& selection) { return save_selection(root, selection); };
  s.build_content = [](const fs::path& root, const Selection& selection,
                       const std::optional<fs::path>& double_agent_folder) {
    return build_content(root, content_request_for(selection),
                         default_content_build_services(selection, double_agent_folder));
  };
  s.uninstall_from_game = [](const std::string& root, bool keep_settings) {
    return uninstall_from_game(root, default_uninstall_options(keep_settings));
  };
  s.plan_removal = [](const fs::path& root, bool keep_settings) {
    return plan_removal(path_to_utf8(root), default_uninstall_options(keep_settings));
  };
  s.run_elevated_helper = [](const std::vector<std::string>& args) { return run_elevated_helper(args); };
  std::error_code ec;
  s.temp_folder = fs::temp_directory_path(ec);
  s.process_id = platform::current_process_id();
  return s;
}

JobResult run_job(const JobRequest& request, JobMode mode, const JobServices& services) {
  const fs::path& root = request.root;
  const bool removal = mode != JobMode::install;
  // The lock comes first: the write probe below writes a test file into the game folder, and
  // nothing is written there while another run changes the folder. A lock refused for want of
  // access means a folder that only the helper may change; the probe then cannot write either.
  auto locked = services.lock_game(path_to_utf8(root));
  if (!locked && !locked.error().access_denied) return failed(std::move(locked.error().message));
  const auto helper = services.helper_needed(path_to_utf8(root), removal);
  if (!helper) return failed(helper.error());
  if (!*helper && !locked) return failed(std::move(locked.error().message));

  // In this process the job holds the game folder's lock like the command line does; through
  // the helper the helper run takes it, so this process lets it go.
  std::optional<platform::FileLock> lock;
  if (locked) lock = std::move(*locked);
  if (*helper) lock.reset();

  auto status = services.gather_install_status(root);
  // A game whose container or program is missing is no game for an install, but the removal reads
  // neither: it goes on, with what it needs of the status (whether the game runs).
  if (!status && removal && locate_game_folder_to_remove_from(root)) {
    InstallStatus to_remove_from;
    to_remove_from.root = root;
    to_remove_from.running = is_game_running(root);
    status = std::move(to_remove_from);
  }
  if (!status) return failed(status.error());
  // A folder the game was uninstalled from takes only the removal.
  if (status->game_uninstalled && !removal) return failed(not_a_game_folder_message(root));
  if (removal) {
    return *helper ? remove_through_helper(root, *status, mode, services)
                   : remove_in_process(root, *status, mode, services);
  }
  return *helper ? install_through_helper(root, *status, request, services)
                 : install_in_process(root, *status, request, services);
}


JobPlanFacts plan_job(const JobRequest& request, JobMode mode, bool through_helper, const JobServices& s) {
  const fs::path& root = request.root;
  JobPlanFacts facts;
  const ContentBuildServices services = s.plan_services ? s.plan_services() : ContentBuildServices{};
  const auto game = locate_game_folder(root);
  const std::vector<std::string> leftovers =
      game && services.list_leftovers ? services.list_leftovers(game->system) : std::vector<std::string>{};
  if (mode != JobMode::install) {
    if (auto refused = moved_game_refusal_of(root)) {
      facts.refusal = std::move(refused);
      return facts;
    }
    if (through_helper) {
      // The helper's --uninstall leaves the older tool's files, and says so.
      if (game && !leftovers.empty()) facts.older_tool = lanthorn_left_note(*game, leftovers);
    } else if (!leftovers.empty()) {
      LanthornOutlook older = lanthorn_outlook(root, services, LanthornPurpose::removal);
      if (older.refusal) {
        facts.refusal = std::move(older.refusal);
        return facts;
      }
      facts.older_tool = std::move(older.said);
    }
    // The removal's own plan: what it refuses, what it will leave, what becomes of the settings.
    if (s.plan_removal) {
      // Planned as REMOVE EVERYTHING, which says what becomes of the per-user settings too.
      const RemovalPlan removal = s.plan_removal(root, false);
      if (removal.refusal) {
        facts.refusal = take_error_or_running(*removal.refusal);
        return facts;
      }
      facts.removal_left = left_words(removal);
      facts.removal_entries_left = entries_left(removal).size();
      facts.removal_stays = stays_words(removal);
      facts.removal_goes = goes_words(removal);
      facts.removal_lost = lost_words(removal);
      facts.removal_touches_nothing = removal.touches_nothing;
      facts.nothing_installed = removal.nothing_installed;
      if (removal.finishes_cut_short) facts.finishes_cut_short = cut_short_removal_note(removal.root);
      facts.foreign_record = removal.foreign_record;
      facts.missing_game_file = removal.missing_game_file;
      facts.user_settings = removal.settings.user_fate;
      facts.user_settings_named = removal.settings.user_fate == UserSettingsFate::other_copy_kept
                                      ? path_to_utf8(removal.settings.other_copy)
                                      : removal.settings.named_game;
      facts.user_settings_double_agent = removal.settings.user_links_double_agent;
    }
    return facts;
  }
  if (auto refused = first_install_refusal(root, request.selection)) {
    facts.refusal = std::move(refused);
    return facts;
  }
  using Kind = ContainerVerdict::Kind;
  facts.container.kind = Kind::may_build;
  LanthornOutlook older;
  if (!leftovers.empty()) {
    older = lanthorn_outlook(root, services, LanthornPurpose::install);
    if (older.refusal) {
      facts.refusal = std::move(older.refusal);
      return facts;
    }
  }
  // Then the spindle's own checks, as the job makes them before its first change (the older
  // tool's were asked just above).
  if (s.check_install) {
    if (auto refused = s.check_install(root, false); !refused) {
      facts.refusal = take_error_or_running(refused.error());
      return facts;
    }
  }
  facts.replaced_files = files_the_install_replaces(root);
  facts.displaced_fixes = fixes_the_install_displaces(root, facts.replaced_files);
  facts.without_manifest = install_without_manifest_words(root, spindle_file_digests());
  if (!leftovers.empty()) {
    // The undo writes the container only where that gives back the known original; where it
    // does not (the traces stay, or the container is another release's) no content is built.
    facts.undo_restores_container = older.said.has_value() && !older.no_content;
    facts.older_tool = std::move(older.said);
    if (older.no_content) facts.container = {Kind::not_run, std::move(*older.no_content)};
    return facts;
  }
  // The build checks the container and the free space only when it has content to build.
  // The stored selection counts too: a choice closed for what the Double Agent lacks still asks
  // for content, and the container's verdict then comes first.
  if (game && (selection_asks_for_content(request.selection) || selection_asks_for_content(request.stored_selection)) &&
      services.check_free_space) {
    if (auto refused = build_refusal(*game, services)) facts.container = {Kind::no_content, std::move(*refused)};
  }
  return facts;
}

std::expected<void, std::string> save_settings_of_installed_game(const SettingValues& values, const fs::path& root) {
  const auto lock = lock_game_folder(root);
  if (!lock) return std::unexpected(lock.error());
  if (!read_install_manifest(root)) {
    return std::unexpected(
        "The spindle is no longer installed in this game folder, so the setting was not written. Install it again "
        "to use the settings.");
  }
  return save_plugin_settings(values, root);
}

fs::path job_settings_folder(const fs::path& temp_folder, unsigned long process_id) {
  return temp_folder / fmt::format("{}_job_{}", "brisca-spindle", process_id);
}

namespace {

// The notes as the summaries list them: the ".dll removed" ones counted in front.
std::vector<std::string> summary_items(const std::vector<std::string>& notes) {
  std::vector<std::string> items = drop_dll_removed_lines(notes);
  const std::size_t removed = notes.size() - items.size();
  if (removed > 0) items.insert(items.begin(), fmt::format("{} spindle file(s) removed", removed));
  return items;
}

// The items joined by "; " behind `lead` and closed by one full stop; an item that is a whole
// sentence of its own (it ends with a full stop: a step, a missing game file) follows that list as
// it stands, so that no full stop is doubled and no sentence is cut into the list.
std::string list_then_sentences(std::string_view lead, const std::vector<std::string>& items) {
  std::vector<std::string> listed;
  std::string sentences;
  for (const std::string& item : items) {
    if (item.ends_with('.')) {
      sentences += " " + item;
    } else {
      listed.push_back(item);
    }
  }
  if (listed.empty() && !sentences.empty()) return fmt::format("{}{}", lead, sentences);
  return fmt::format("{} {}.{}", lead, fmt::join(listed, "; "), sentences);
}

}  // namespace

std::string uninstall_summary(const std::vector<std::string>& notes, bool settings_kept) {
  std::vector<std::string> items = summary_items(notes);
  // Said once: the removal's own "settings kept" gives way to the summary's closing words.
  if (settings_kept) {
    std::erase(items, std::string("settings kept"));
    items.emplace_back("your settings were kept");
  }
  return list_then_sentences("Uninstall:", items);
}

std::string uninstall_failure_text(const std::string& message, const std::vector<std::string>& notes) {
  if (notes.empty()) return message;
  return list_then_sentences(fmt::format("{} Done so far:", message), summary_items(notes));
}

std::vector<std::string> drop_dll_removed_lines(const std::vector<std::string>& notes) {
  std::vector<std::string> kept;
  for (const std::string& note : notes) {
    if (!note.ends_with(kDllRemoved)) kept.push_back(note);
  }
  return kept;
}

JobNotes split_job_notes(const std::vector<std::string>& notes) {
  JobNotes split;
  for (const std::string& note : notes) {
    (note.find("content file") != std::string::npos ? split.content : split.others).push_back(note);
  }
  return split;
}

std::string take_error_or_running(const std::optional<std::string>& error) {
  return error.value_or(std::string(kGameRunningMessage));
}

std::expected<std::vector<std::string>, std::string> helper_error_text(const CommandReply& reply) {
  if (reply.code == kCodeSuccess) return json_string_array(reply.json, "notes");
  return std::unexpected(json_string_value(reply.json, "error").value_or(std::string(kHelperWithoutText)));
}

}  // namespace bs::ui
