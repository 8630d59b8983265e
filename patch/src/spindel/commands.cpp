#include "spindel/commands.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <exception>
#include <new>

#include "assets/choice_assets.h"
#include "auswahl/content_plan.h"
#include "auswahl/launcher_settings.h"
#include "auswahl/selection_file.h"
#include "auswahl/selection_rules.h"
#include "bsini/plugin_settings.h"
#include "elevation/result_files.h"
#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "ini/ini.h"
#include "json/json.h"
#include "lanthorn/leftovers.h"
#include "platform/platform.h"
#include "search/game_search.h"
#include "sha256/sha256.h"
#include "spindel/default_services.h"
#include "spindel/file_ops.h"
#include "spindel/lanthorn_removal.h"
#include "spindel/game_lock.h"
#include "spindel/game_paths.h"
#include "spindel/link_words.h"
#include "spindel/displaced_fixes.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/settings_source.h"
#include "spindel/spindle_files.h"
#include "spindel/uninstall.h"
#include "spindel/unlisted.h"
#include "text/sentence.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHudSkinNote =
    "HUD skin: drawn in Enhanced SCCT's widescreen HUD and menus. Apply again after an Enhanced SCCT update.";

// The first words of the refusal of a settings file in whose place a link stands: it is never
// written through, since what it leads to may be another copy's settings, or anybody's file.
std::string settings_link_words(const fs::path& root, const fs::path& target) {
  const fs::path link = first_link_level(root, target).value_or(target);
  return fmt::format("The settings could not be saved to {}: {}, which the tool does not write through.",
                     path_to_utf8(target), named_link(link));
}

// Copies one settings file of the --take-settings folder over its target. A source that is
// missing, a folder or a link is skipped; a failed copy gives the error's message.
std::optional<std::string> take_settings_file(const fs::path& folder, const fs::path& root, const fs::path& target) {
  const auto failed = [&](std::error_code error) {
    if (error == platform::link_refused_error()) {
      return settings_link_words(root, target) + " Remove the link itself (never what it leads to), then install again.";
    }
    return fmt::format("The settings could not be saved to {}: {}.", path_to_utf8(target),
                       platform::io_error_text(error));
  };
  // Read as the check before the install looked at it: a link there was refused then.
  const auto bytes = read_settings_source(folder, target.filename());
  if (!bytes) {
    return fmt::format("The settings could not be read from {}: {}.", path_to_utf8(folder / target.filename()),
                       platform::io_error_text(bytes.error()));
  }
  if (!*bytes) return std::nullopt;
  // Written through the operations anchored at the game folder: no level below it may be a link.
  GameFileOps ops(root);
  if (const std::error_code linked = check_no_link_below(root, target)) return failed(linked);
  if (const std::error_code written = platform::write_file_replacing(target, **bytes, ops)) return failed(written);
  return std::nullopt;
}

// A settings file that --take-settings would copy over and that cannot be replaced now: a folder
// in its place, or another program holding it open. Asked before anything is changed, so that the
// install never stops half-way on it; nothing where the folder brings no such file, or the target
// is not there or can be replaced. A link there has a refusal of its own.
std::optional<std::string> settings_target_refusal(const fs::path& root, const fs::path& folder,
                                                   const fs::path& target) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(folder / target.filename(), ec))) return std::nullopt;
  if (platform::is_folder(target)) {
    return fmt::format(
        "The settings could not be saved to {}: a folder stands there, which the tool never makes. Nothing was "
        "changed. Move that folder away (look inside it first: what it holds is not the tool's), then install again.",
        path_to_utf8(target));
  }
  if (!platform::entry_exists(target)) return std::nullopt;
  auto probe = checked::open_file(root, target, checked::Access::replace);
  if (probe) {
    (void)probe->close();
    return std::nullopt;
  }
  if (probe.error() == platform::link_refused_error()) return std::nullopt;
  return describe_io_error("The settings could not be saved to", target, probe.error()) +
         " Nothing was changed; install again once the file is free.";
}

// What the reply adds to a settings file that could not be copied after the spindle's files went
// in (another program took hold of it in between): what the run did and did not do.
constexpr std::string_view kSettingsNotTakenWords =
    " The spindle's files were installed (each original backed up and listed in the install manifest), but the "
    "settings of --take-settings were not all taken and no content was built. Once that is cleared, run --install "
    "with --take-settings again.";

// A settings, launcher or selection file far larger than any real one is not read (it could
// exhaust the memory half-way through the install): the install refuses before it changes
// anything and names the file.
std::optional<CommandReply> refuse_oversized_settings(const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    if (const auto size = oversized_ini_file(file)) {
      return error_reply(
          kCodeFailure,
          fmt::format("{} holds {} bytes, more than the 1 MiB ({} bytes) that any settings file of this program "
                      "may have, so it was not read. Nothing was changed; delete or replace that file and try again.",
                      path_to_utf8(file), *size, kMaxIniFileBytes));
    }
  }
  return std::nullopt;
}

// The reply of a step that failed after the older tool's undo (`undone`) had changed the game:
// the failure's words, then what the undo did, which stays done, also among the notes so far.
// Without an undo the reply is the failure's own.
CommandReply failed_reply(const std::optional<std::string>& message, const std::optional<LanthornRemoval>& undone,
                          const std::vector<std::string>& notes) {
  if (!undone) return game_running_reply(message);
  const int code = message ? kCodeFailure : kCodeGameRunning;
  const std::string text = failed_after_undo(message.value_or(std::string(kGameRunningMessage)), *undone);
  return {fmt::format("{{\"ok\":false,\"code\":{},\"error\":{},\"notes\":{}}}", code, json_escape(text),
                      json_string_list(notes)),
          code};
}

// The reply of an install that ran out of memory (or stopped on another exception) after the
// spindle's files were in place: they stay installed, and the rest was not finished.
CommandReply install_stopped_after_spindle(std::string_view reason, const std::optional<LanthornRemoval>& undone,
                                           const std::vector<std::string>& notes) {
  return failed_reply(fmt::format("The install stopped after the spindle's files were installed: {}. The spindle is "
                                  "installed; its settings, selection and content may not all be applied. Run "
                                  "--install again, or --uninstall to take it out.",
                                  reason),
                      undone, notes);
}

// What the content plan needs of the user's Double Agent and of this build, as the services
// tell it.
ContentPlanFacts install_plan_facts(const InstallServices& services) {
  ContentPlanFacts facts;
  facts.double_agent_exe = services.double_agent_exe();
  facts.coming_soon = services.coming_soon;
  if (!facts.double_agent_exe && services.double_agent_link_problem) {
    facts.link_problem = services.double_agent_link_problem();
  }
  if (facts.double_agent_exe) facts.double_agent_files = services.double_agent_files(*facts.double_agent_exe);
  if (services.user_launcher_ini) facts.user_launcher_ini = services.user_launcher_ini();
  return facts;
}

// The install's steps after the spindle's files are in place: the settings of --take-settings,
// the content build of the plan's selection (not on a container that is not the known
// original, `build_content_here` false), and the reply. The notes already tell what the plan
// does not build.
CommandReply apply_after_spindle(const fs::path& root, const InstallManifest& manifest,
                                 const std::optional<fs::path>& settings, std::vector<std::string> notes,
                                 ContentPlan plan, const std::optional<fs::path>& double_agent_folder,
                                 const InstallServices& services, const std::optional<LanthornRemoval>& undone) {
  if (settings) {
    for (const fs::path& target : {plugin_settings_path(root), game_launcher_ini_path(root)}) {
      if (auto failed = take_settings_file(*settings, root, target)) {
        return failed_reply(*failed + std::string(kSettingsNotTakenWords), undone, notes);
      }
    }
  }
  // Where the older tool's traces stay on a container that is not the known original, no content
  // is built; the undo's note says so.
  const bool build_content_here = (!undone || !undone->container_not_original) && !plan.no_content;
  // A build that the container refuses leaves the content of the one before; its note said why.
  if (plan.no_content && !plan.build_skipped && !manifest.content.empty()) {
    notes.push_back(earlier_content_kept_note(manifest.content.size()));
  }
  const Selection& selection = plan.built;
  const bool asks_for_content = plan.asks_for_content;
  // With nothing selected the build still runs when content was installed before: it removes it.
  if (build_content_here && (asks_for_content || !manifest.content.empty())) {
    const auto built = build_content(root, content_request_for(selection),
                                     services.content_build(selection, double_agent_folder));
    if (!built && !built.error().message) return game_running_reply(std::nullopt);
    if (!built) {
      // A step that failed on one of the user's Double Agent files is told in English, naming the
      // file; the build's own text follows as detail.
      const std::string& message = *built.error().message;
      notes.push_back(fmt::format("{}{}", kContentNotBuiltNote,
                                  closed_sentence(content_failure_text(message, double_agent_folder))));
      // A failed build leaves the content of the earlier one in place.
      if (!manifest.content.empty()) notes.push_back(earlier_content_kept_note(manifest.content.size()));
    } else {
      if (plan.game_sheets && asks_for_content) notes.push_back(std::move(*plan.game_sheets));
      filter_content_notes(notes, *built);
      if (asks_for_content) notes.emplace_back(kContentNotLoadedNote);
    }
  }
  // The user's files in the content folder stay as they are; the reply names them.
  if (auto users = users_content_note(root)) notes.push_back(std::move(*users));
  // Only where a settings file is there (taken now, or kept from before) is there one not to apply.
  if (platform::is_file(plugin_settings_path(root))) notes.emplace_back(kSettingsNotAppliedNote);

  return {fmt::format("{{\"ok\":true,\"installiert\":{},\"notes\":{}}}", json_escape(kToolVersion),
                      json_string_list(notes)),
          kCodeSuccess};
}

}  // namespace

ContentRequest content_request_for(const Selection& selection) {
  return {selection_asks_for_content(selection), selection[kRowHud] == kHudModernized};
}

std::expected<std::optional<platform::FileLock>, GameLockRefusal> try_lock_named_game_folder(
    const std::string& game_path) {
  // A game whose container is missing is locked too: the removal works on it.
  const auto game = locate_game_folder_to_remove_from(path_from_utf8(game_path));
  if (!game) return std::optional<platform::FileLock>{};
  auto locked = try_lock_game_folder(game->root);
  if (!locked) return std::unexpected(std::move(locked.error()));
  return std::optional<platform::FileLock>(std::move(*locked));
}

std::expected<std::optional<platform::FileLock>, std::string> lock_named_game_folder(const std::string& game_path) {
  auto locked = try_lock_named_game_folder(game_path);
  if (!locked) return std::unexpected(std::move(locked.error().message));
  return std::move(*locked);
}

UninstallOptions default_uninstall_options(bool keep_settings) {
  UninstallOptions options;
  options.keep_settings = keep_settings;
  options.spindle_digests = spindle_file_digests();
  // The per-user launcher settings are shared by every copy of the game, so they stay while
  // another copy found on this machine still has the spindle or the settings a removal kept.
  options.other_copies = [](const std::filesystem::path& root) { return other_copies(find_games(), root); };
  options.user_data_dir = user_data_dir();
  options.setup_result = setup_result_path();
  return options;
}

std::string earlier_content_kept_note(std::size_t files) {
  return fmt::format(
      "The content installed before stays as it was: {} file(s) in System\\BriscaSpindle\\content, built for the "
      "earlier selection, not for the one chosen now.",
      files);
}

bool is_user_note(std::string_view line) {
  return line.find("content file") != std::string_view::npos || line == kHudSkinNote;
}

void filter_content_notes(std::vector<std::string>& notes, const std::vector<std::string>& report_lines) {
  for (const std::string& line : report_lines) {
    if (is_user_note(line)) notes.push_back(line);
  }
}

InstallServices default_install_services() {
  InstallServices services;
  services.status = default_status_services();
  services.content_build = [](const Selection& selection, const std::optional<fs::path>& double_agent_folder) {
    return default_content_build_services(selection, double_agent_folder);
  };
  services.double_agent_exe = [] {
    // The settings are checked against the primary screen (a window size must fit on it); the
    // program path is kept only when the file is recognised as Double Agent's.
    const platform::ScreenSize screen = platform::primary_screen_size_or_default();
    return load_launcher_settings(screen.width, screen.height).double_agent_exe;
  };
  services.double_agent_link_problem = [] {
    const platform::ScreenSize screen = platform::primary_screen_size_or_default();
    return load_launcher_settings(screen.width, screen.height).double_agent_rejected;
  };
  services.double_agent_files = [](const fs::path& double_agent_exe) -> std::optional<DoubleAgentFiles> {
    if (!built_in_store_reads_users_double_agent_files()) return std::nullopt;
    return find_double_agent_files(double_agent_exe);
  };
  services.coming_soon = built_in_coming_soon();
  services.user_launcher_ini = user_launcher_ini_path;
  return services;
}

CommandReply cmd_install(const std::string& game_path, const std::optional<std::string>& settings_folder,
                         const InstallServices& services) {
  std::vector<std::string> notes;

  // Held until the reply: the older tool's undo, the spindle files, the settings and the content.
  // It is taken before the status is read, so a second run never holds the manifest open while
  // the first replaces it (on Windows an open reader makes that rename fail). A path that is not
  // a game folder gets its message from the status.
  const auto lock = lock_named_game_folder(game_path);
  if (!lock) return error_reply(kCodeFailure, lock.error());

  const std::filesystem::path given = path_from_utf8(game_path);
  const auto status = gather_install_status(given, services.status);
  if (!status) return game_running_reply(status.error());
  // A folder the game was uninstalled from is no game to install into: only its removal works.
  if (status->game_uninstalled) return error_reply(kCodeFailure, not_a_game_folder_message(given));
  if (status->running) return game_running_reply(std::nullopt);
  const fs::path& root = status->root;

  // A settings folder that is not there is an error before anything is changed, not a silent
  // install without the settings.
  std::optional<fs::path> settings;
  if (settings_folder) {
    // An empty value names the current folder.
    settings = settings_folder->empty() ? fs::path(".") : path_from_utf8(*settings_folder);
    std::error_code ec;
    if (!fs::is_directory(*settings, ec)) {
      return error_reply(kCodeFailure, fmt::format("The settings folder {} was not found. Nothing was changed.",
                                                   path_to_utf8(*settings)));
    }
    // Each file it brings is checked as the copy will read it, before anything is changed.
    for (const fs::path& target : {plugin_settings_path(root), game_launcher_ini_path(root)}) {
      if (auto refused = settings_source_refusal(*settings, target.filename())) {
        return error_reply(kCodeFailure, *refused);
      }
    }
  }

  // A game folder whose path leaves no room for the install's files is refused before anything,
  // the older tool's undo included, is changed.
  if (auto refused = install_path_refusal(root, spindle_files())) return error_reply(kCodeFailure, *refused);

  std::vector<fs::path> settings_files = {game_launcher_ini_path(root)};
  if (services.user_launcher_ini) {
    if (auto user = services.user_launcher_ini()) settings_files.push_back(std::move(*user));
  }
  if (settings) {
    settings_files.push_back(*settings / plugin_settings_path(root).filename());
    settings_files.push_back(*settings / game_launcher_ini_path(root).filename());
  }
  if (auto refused = refuse_oversized_settings(settings_files)) return *refused;
  // A selection or settings file that is there but cannot be read whole (held by another
  // program, a device, one that grew past the limit) would be taken for an empty one, and the
  // content built before removed: the install stops first. The game's selection file is not
  // read when --take-settings puts another in its place.
  std::vector<fs::path> to_read = settings_files;
  std::error_code taken_error;
  const fs::path taken = settings ? *settings / game_launcher_ini_path(root).filename() : fs::path();
  const bool takes_selection = settings && fs::is_regular_file(fs::symlink_status(taken, taken_error));
  if (takes_selection) std::erase(to_read, game_launcher_ini_path(root));
  if (auto unreadable = unreadable_ini_file(to_read)) return error_reply(kCodeFailure, *unreadable);
  // The settings files that --take-settings copies over are never written through a link: one in
  // their place is refused before anything is changed.
  if (settings) {
    for (const fs::path& target : {plugin_settings_path(root), game_launcher_ini_path(root)}) {
      if (check_no_link_below(root, target) != platform::link_refused_error()) continue;
      const fs::path link = first_link_level(root, target).value_or(target);
      if (link != target) return error_reply(kCodeFailure, linked_folder_message(link));
      return error_reply(kCodeFailure, settings_link_words(root, target) +
                                           " Nothing was changed. Remove the link itself (never what it leads to), "
                                           "then install again.");
    }
    for (const fs::path& target : {plugin_settings_path(root), game_launcher_ini_path(root)}) {
      if (auto refused = settings_target_refusal(root, *settings, target)) return error_reply(kCodeFailure, *refused);
    }
  }

  // The selection is worked out from the file the install takes (the one --take-settings brings,
  // else the game's), so that content whose paths would not fit is refused before anything is
  // changed.
  // What is built and what is not, with why, is decided as the window's install decides it.
  auto stored = read_selection_file_at(takes_selection ? taken : game_launcher_ini_path(root));
  if (!stored) return error_reply(kCodeFailure, stored.error());
  ContentPlanFacts facts = install_plan_facts(services);
  ContentPlan plan = plan_content(stored->selection, facts);
  // Advice about the user's Double Agent is given only where the container builds content at
  // all: where it builds none, that alone is said. Asked ahead only then, since the build
  // checks the container itself (the older tool's undo decides it where its traces are).
  if (plan.double_agent_advice && status->legacy.empty()) {
    if (const auto game = locate_game_folder(root)) {
      if (auto refused = build_refusal(*game, services.content_build(Selection{}, std::nullopt))) {
        facts.container = {ContainerVerdict::Kind::no_content, std::move(*refused)};
        plan = plan_content(stored->selection, facts);
      }
    }
  }
  if (auto refused = content_path_refusal(root, plan.built)) return error_reply(kCodeFailure, *refused);
  // Nor is content built over a file of the user's.
  if (!plan.no_content) {
    if (auto refused = content_users_refusal(root, plan.built)) return error_reply(kCodeFailure, *refused);
  }
  std::optional<fs::path> double_agent_folder;
  if (facts.double_agent_exe) double_agent_folder = facts.double_agent_exe->parent_path();

  // Every check that can refuse the install comes before its first change, the older tool's undo.
  std::optional<ContentBuildServices> undo_services;
  if (!status->legacy.empty()) undo_services = services.content_build(Selection{}, std::nullopt);
  if (auto refused = check_install_before_changes(game_path, undo_services ? &*undo_services : nullptr); !refused) {
    return game_running_reply(refused.error());
  }
  // Where the older tool's traces stay on a container that is not the known original, the
  // spindle is installed all the same and no content is built; the note says so.
  std::optional<LanthornRemoval> undone;
  if (undo_services) {
    auto removed = remove_lanthorn_install(path_from_utf8(game_path), *undo_services);
    if (!removed) return game_running_reply(removed.error().message);
    notes.push_back(removed->note);
    undone = std::move(*removed);
    // Its traces stay on a container that is not the known original: no content is built, as
    // its note says, and nothing more is said about the user's Double Agent.
    if (undone->container_not_original) {
      facts.container = {ContainerVerdict::Kind::not_run, undone->note};
      plan = plan_content(stored->selection, facts);
    }
  }
  // The container's verdict comes first where it keeps the content from being built.
  if (plan.no_content && !plan.build_skipped) {
    notes.push_back(fmt::format("{}{}", kContentNotBuiltNote, closed_sentence(*plan.no_content)));
  }

  // What the stored selection ignores and what the plan does not build follow the undo's note.
  notes.insert(notes.end(), stored->ignored.begin(), stored->ignored.end());
  notes.insert(notes.end(), plan.not_built.begin(), plan.not_built.end());

  const bool listed_before = read_install_manifest(root).has_value();
  // The spindle's files found without a manifest and without the tool folder: the originals they
  // replaced, if any, went with that folder, and the reply says so.
  std::optional<std::string> lost;
  if (!listed_before) lost = lost_originals_note(root, find_unlisted_spindle(root, spindle_file_digests()));
  const auto manifest = install_spindle_files(game_path, spindle_files());
  if (!manifest) return failed_reply(manifest.error(), undone, notes);
  if (lost) notes.push_back(std::move(*lost));
  if (!listed_before && !manifest->content.empty()) notes.push_back(adopted_content_note(manifest->content.size()));
  // The player's fixes whose place the spindle took: the game runs without them from now on.
  if (auto fixes = displaced_fixes_note(fixes_the_install_took(root, *manifest))) {
    notes.push_back(std::move(*fixes));
  }
  try {
    return apply_after_spindle(root, *manifest, settings, notes, std::move(plan), double_agent_folder, services,
                               undone);
  } catch (const std::bad_alloc&) {
    return install_stopped_after_spindle("there was not enough memory", undone, notes);
  } catch (const std::exception& e) {
    return install_stopped_after_spindle(fmt::format("an unexpected error ({})", e.what()), undone, notes);
  }
}

std::expected<void, std::optional<std::string>> check_install_before_changes(
    const std::string& game_path, const ContentBuildServices* undo_services) {
  if (undo_services) {
    if (auto refused = check_lanthorn_removal(path_from_utf8(game_path), *undo_services); !refused) {
      return std::unexpected(std::move(refused.error().message));
    }
  }
  if (auto refused = check_spindle_install(game_path, spindle_files()); !refused) {
    return std::unexpected(std::move(refused.error()));
  }
  return {};
}

CommandReply uninstall_reply(const std::expected<std::vector<std::string>, UninstallFailure>& removal) {
  if (removal) return {fmt::format("{{\"ok\":true,\"notes\":{}}}", json_string_list(*removal)), kCodeSuccess};
  const UninstallFailure& failure = removal.error();
  if (!failure || failure.notes.empty()) return game_running_reply(failure);
  return {fmt::format("{{\"ok\":false,\"code\":{},\"error\":{},\"notes\":{}}}", kCodeFailure, json_escape(*failure),
                      json_string_list(failure.notes)),
          kCodeFailure};
}

std::string lanthorn_left_note(const GameFolder& game, const std::vector<std::string>& leftovers) {
  // Whether an install would undo them depends on the container they lead back to, which the
  // install works out; the note gives both ways.
  return fmt::format(
      "Files of the older tool SCCT Lanthorn are still in this game ({}); they are not the spindle's, and --uninstall "
      "leaves them. --install undoes them where that gives back the original System\\dynamic-pc.umd of the Steam "
      "release, and otherwise leaves them and says so; so do INSTALL and REMOVE in the window (REMOVE where the game "
      "folder needs no administrator rights). To take them out by hand: {}.",
      fmt::join(game_relative_traces(game, leftovers), ", "), lanthorn_steps_by_hand(game, leftovers, false));
}

CommandReply cmd_uninstall(const std::string& game_path, bool keep_settings) {
  // Held until the reply; a path that is not a game folder gets its message from the removal.
  const auto lock = lock_named_game_folder(game_path);
  if (!lock) return error_reply(kCodeFailure, lock.error());
  auto removal = uninstall_from_game(game_path, default_uninstall_options(keep_settings));
  // The older tool's files are not the spindle's and stay, but the reply never lets them pass
  // unsaid (a file of the game may wait among them, as after an undo that was cut short).
  if (removal) {
    if (const auto game = locate_game_folder_to_remove_from(path_from_utf8(game_path))) {
      if (const auto left = list_container_leftovers(game->system); !left.empty()) {
        removal->push_back(lanthorn_left_note(*game, left));
      }
    }
  }
  return uninstall_reply(removal);
}

}  // namespace bs
