/*
 * Loads and saves the per-user launcher settings and judges the two files that go with a linked
 * Double Agent program. Loading checks the stored values one by one and leaves out what fails,
 * except that a refused program path is kept with the reason. Saving reads the file again, changes
 * the launcher keys and writes the lines back. The verdict on a file comes from reading it, while
 * the stamp takes only place, size and time, through the same lookup.
 */
#include "auswahl/launcher_settings.h"

#include <fmt/format.h>

#include <fstream>
#include <tuple>
#include <utility>

#include "dagent/da_exe.h"
#include "dagent/da_sources.h"
#include "einbau/da_file_check.h"
#include "elevation/result_files.h"
#include "game/game_folder.h"
#include "ini/ini.h"
#include "text/decimal.h"
#include "text/utf8.h"

namespace bs {

namespace {

constexpr std::string_view kLauncherSection = "launcher";

std::optional<WindowSize> read_window_size(const std::vector<std::string>& lines, std::int32_t screen_width,
                                           std::int32_t screen_height) {
  const auto width_text = ini_get(lines, kLauncherSection, "window-width");
  const auto height_text = ini_get(lines, kLauncherSection, "window-height");
  // A width without a height, or the reverse, is no size at all: both have to be there and pass.
  if (!width_text || !height_text) return std::nullopt;
  const auto width = parse_decimal_i32(*width_text);
  const auto height = parse_decimal_i32(*height_text);
  if (!width || !height) return std::nullopt;
  // On a 1920 x 1080 screen 640 x 480 and 1920 x 1080 pass, while 1921 x 1080 fails and both
  // values are dropped. Zero and negative numbers fall below the minimum.
  if (*width < 640 || *height < 480 || *width > screen_width || *height > screen_height) return std::nullopt;
  return WindowSize{*width, *height};
}

// The state of the place the build would read `name` from, that place, and the objects of a
// found file that do not read.
struct DaFilePlace {
  DaFileState state = DaFileState::missing;
  std::filesystem::path place;
  std::vector<DaObjectFault> faults;
};

DaFilePlace da_file_state(const std::filesystem::path& folder, std::string_view name) {
  const auto place = find_da_file(folder, name);
  if (!place) return {};
  std::error_code ec;
  // A folder stops at the first test, so its size is not asked. A failed file_size gives the
  // largest value instead of 0, which is why ec is tested as well, and last.
  if (!std::filesystem::is_regular_file(*place, ec) || std::filesystem::file_size(*place, ec) == 0 || ec) {
    return {DaFileState::unreadable, *place, {}};
  }
  // Read once, as the build reads it: a file whose package does not open is of no use; one
  // whose package opens is found, with the objects the build cannot read in it.
  auto read = read_da_file_for_build(*place, name, real_file_ops());
  if (!read) return {DaFileState::unreadable, *place, {}};
  return {DaFileState::found, *place, std::move(*read)};
}

// Why the stored program path was not taken: a path that is not there, a folder, a file that
// cannot be read, or a file that is not Double Agent's program.
DoubleAgentLinkProblem link_problem(const std::filesystem::path& path) {
  // Runs after check_da_exe_file has refused the path, so the last answer is reached by
  // elimination: the tests go from absent to not a file to not readable. The error_code overload
  // keeps a failing lookup from throwing.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return {path, "is not there"};
  if (!std::filesystem::is_regular_file(status)) return {path, "is not a file"};
  if (!std::ifstream(path, std::ios::binary).is_open()) return {path, "cannot be read"};
  return {path, "is not the program file of Splinter Cell: Double Agent (SplinterCell4.exe)"};
}

}  // namespace

// Starts in lower case and has no full stop, because callers set it inside a sentence or
// capitalise it.
std::string mend_double_agent_file(bool several) {
  const std::string_view it = several ? "them" : "it";
  return fmt::format("replace {} with a good copy (verify Double Agent's files in your store, or copy {} again from an "
                     "installation that works)",
                     it, it);
}

std::string double_agent_link_problem_text(const DoubleAgentLinkProblem& problem) {
  // The reason has to be a predicate that fits after the path, as those from link_problem are.
  return fmt::format(
      "The linked Double Agent program {} {}, so Double Agent is not linked: select your SplinterCell4.exe again "
      "({}, or double-agent-exe in section [launcher] of the per-user launcher.ini).",
      path_to_utf8(problem.path), problem.reason, kLinkDoubleAgentControls);
}

std::string unreadable_double_agent_file(std::string_view name, const std::filesystem::path& path) {
  return fmt::format("{} does not read as Double Agent's {}", path_to_utf8(path), name);
}

DoubleAgentFiles both_double_agent_files_found() {
  // With both states found and no faults, no choice is closed; the paths stay empty.
  return {DaFileState::found, DaFileState::found, {}, {}, {}};
}

namespace {

DaFileStamp da_file_stamp(const std::filesystem::path& folder, std::string_view name) {
  const auto place = find_da_file(folder, name);
  if (!place) return {};
  // The place is set first; a size or time that cannot be had keeps its default, so the stamp can
  // still be compared.
  DaFileStamp stamp{*place};
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(*place, ec);
  if (!ec) stamp.size = size;
  const std::filesystem::file_time_type written = std::filesystem::last_write_time(*place, ec);
  if (!ec) stamp.written = written;
  return stamp;
}

}  // namespace

DoubleAgentFilesStamp double_agent_files_stamp(const std::filesystem::path& double_agent_exe) {
  const std::filesystem::path folder = double_agent_exe.parent_path();
  // The program path is part of the stamp, so linking another program changes it even where the
  // files look alike.
  return {double_agent_exe, da_file_stamp(folder, "Common.lin"), da_file_stamp(folder, "CommonTex.lin")};
}

DoubleAgentFiles find_double_agent_files(const std::filesystem::path& double_agent_exe) {
  const std::filesystem::path folder = double_agent_exe.parent_path();
  DoubleAgentFiles files;
  DaFilePlace common = da_file_state(folder, "Common.lin");
  files.common_lin = common.state;
  files.common_lin_path = std::move(common.place);
  files.common_lin_faults = std::move(common.faults);
  DaFilePlace tex = da_file_state(folder, "CommonTex.lin");
  // Faults of this file are not passed on: the result has room only for those of Common.lin.
  files.common_tex_lin = tex.state;
  files.common_tex_lin_path = std::move(tex.place);
  return files;
}

std::optional<std::filesystem::path> user_launcher_ini_path() {
  const auto folder = user_data_dir();
  if (!folder) return std::nullopt;
  return *folder / "launcher.ini";
}

LauncherSettings load_launcher_settings_from(const std::filesystem::path& file, std::int32_t screen_width,
                                             std::int32_t screen_height) {
  const auto lines = read_ini_lines(file);
  LauncherSettings settings;
  if (const auto game = ini_get(lines, kLauncherSection, "game")) {
    // A game whose container or program is missing stays stored: the window names what is missing
    // and offers the removal, which works there.
    if (const auto folder = locate_game_folder_to_remove_from(path_from_utf8(*game))) settings.game = folder->root;
  }
  if (const auto exe = ini_get(lines, kLauncherSection, "double-agent-exe")) {
    const std::filesystem::path path = path_from_utf8(*exe);
    // The outcome is one of three: accepted, rejected with a reason, or neither when the stored
    // value is empty and does not pass.
    if (check_da_exe_file(path)) {
      settings.double_agent_exe = path;
    } else if (!exe->empty()) {
      settings.double_agent_rejected = link_problem(path);
    }
  }
  settings.window_size = read_window_size(lines, screen_width, screen_height);
  // "green" in any letter case turns it on, another value turns it off, and without the key the
  // default false stays.
  if (const auto preview = ini_get(lines, kLauncherSection, "preview")) settings.preview_green = iequals_ascii(*preview, "green");
  return settings;
}

LauncherSettings load_launcher_settings(std::int32_t screen_width, std::int32_t screen_height) {
  const auto file = user_launcher_ini_path();
  if (!file) return LauncherSettings{};
  return load_launcher_settings_from(*file, screen_width, screen_height);
}

std::expected<void, std::string> save_launcher_settings_to(const std::filesystem::path& file,
                                                           const LauncherSettings& settings) {
  // The file's other lines are kept: one that cannot be read is not written over.
  auto read = read_ini_file(file);
  if (!read) return std::unexpected(ini_read_error_message(file, read.error()));
  IniLines& lines = *read;
  if (settings.game) ini_set(lines, kLauncherSection, "game", path_to_utf8(*settings.game));
  // A rejected path is not in this member, so its line survives the save and is judged afresh at
  // the next load.
  if (settings.double_agent_exe) ini_set(lines, kLauncherSection, "double-agent-exe", path_to_utf8(*settings.double_agent_exe));
  // Both keys are written together, as loading needs the pair; the range is checked there, not
  // here.
  if (settings.window_size) {
    ini_set(lines, kLauncherSection, "window-width", fmt::format("{}", settings.window_size->width));
    ini_set(lines, kLauncherSection, "window-height", fmt::format("{}", settings.window_size->height));
  }
  // The preview has no absent state, so this key is set at each save.
  ini_set(lines, kLauncherSection, "preview", settings.preview_green ? "green" : "color");
  if (auto written = write_ini_lines(file, lines); !written) {
    return std::unexpected(fmt::format("The launcher settings could not be saved to {}: {}.", path_to_utf8(file),
                                       written.error().message()));
  }
  return {};
}

std::expected<void, std::string> save_launcher_settings(const LauncherSettings& settings) {
  const auto file = user_launcher_ini_path();
  if (!file) return std::unexpected(std::string("The settings folder of this user was not found."));
  return save_launcher_settings_to(*file, settings);
}

}  // namespace bs
