#pragma once
// The per-user launcher settings in <per-user data folder>\launcher.ini, section "launcher":
// the game folder, the Double Agent program, the window size and the preview view.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "einbau/da_file_check.h"

namespace bs {

// What was found at the place where the content build looks for one of the user's Double Agent
// files.
enum class DaFileState : std::uint8_t {
  missing,     // nothing at any of the places
  found,       // a file that holds Double Agent's package as the build reads it (some objects may not read)
  unreadable,  // a folder, an empty file, a file that cannot be read or does not hold that package
};

// Common.lin (the weapons' and goggles' meshes) and CommonTex.lin (their sheets) of the linked
// Double Agent, each with the path the build would read.
struct DoubleAgentFiles {
  DaFileState common_lin = DaFileState::missing;
  DaFileState common_tex_lin = DaFileState::missing;
  std::filesystem::path common_lin_path;      // empty when missing
  std::filesystem::path common_tex_lin_path;  // empty when missing
  // The objects of a found Common.lin that the build cannot read: the choices made from them
  // stay closed, the others are open.
  std::vector<DaObjectFault> common_lin_faults;

  friend bool operator==(const DoubleAgentFiles&, const DoubleAgentFiles&) = default;
};

// The one verdict on a Double Agent file that is there but does not hold Double Agent's package
// (`DaFileState::unreadable`), said in these words wherever it is told: "<path> does not read as
// Double Agent's <name>".
std::string unreadable_double_agent_file(std::string_view name, const std::filesystem::path& path);

// Both files found, as when the content comes from somewhere other than the user's files.
DoubleAgentFiles both_double_agent_files_found();

// Looks for Common.lin and CommonTex.lin where the content build looks for them: beside the
// linked SplinterCell4.exe, then in its System, SCDA-Offline and SCDA-Offline\System folders. The
// first place that holds anything of that name is the one the build reads, so it alone decides
// the file's state. Each file is read whole and must hold what the build reads of it
// (`read_da_file_for_build`): the package, and in it the objects Double Agent choices read; a
// Common.lin whose package opens is found, with the objects that do not read noted.
DoubleAgentFiles find_double_agent_files(const std::filesystem::path& double_agent_exe);

// What a look at the folders tells of one of the files without reading it: the place the build
// would read it from (empty when missing), its size and its last write time.
struct DaFileStamp {
  std::filesystem::path place;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written{};

  friend bool operator==(const DaFileStamp&, const DaFileStamp&) = default;
};

// The stamps of both files of one linked program: while they are equal, a file's state found
// for them stands, and nothing needs to be read again.
struct DoubleAgentFilesStamp {
  std::filesystem::path double_agent_exe;
  DaFileStamp common_lin;
  DaFileStamp common_tex_lin;

  friend bool operator==(const DoubleAgentFilesStamp&, const DoubleAgentFilesStamp&) = default;
};

// Looks at the places `find_double_agent_files` reads, without reading a file: cheap enough for
// every activation of the window.
DoubleAgentFilesStamp double_agent_files_stamp(const std::filesystem::path& double_agent_exe);

struct WindowSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const WindowSize&) const = default;
};

// A stored double-agent-exe that was not taken: its path and what is wrong with it.
struct DoubleAgentLinkProblem {
  std::filesystem::path path;
  std::string reason;  // "is not there", "is not ... SplinterCell4.exe", "cannot be read"

  friend bool operator==(const DoubleAgentLinkProblem&, const DoubleAgentLinkProblem&) = default;
};

// The window's controls that link a Double Agent, named where they are: the START page's button
// is always there, the header's only where the window is wide enough.
// What mends a Double Agent file that is there but does not read as Double Agent's. It lies
// beside the linked SplinterCell4.exe, which may be the installation itself (its store's verify
// mends it) or a copy of its files (copied again from an installation that works).
// "replace it with a good copy (...)"; `several`: "them" for both files.
std::string mend_double_agent_file(bool several = false);

inline constexpr std::string_view kLinkDoubleAgentControls =
    "SELECT SplinterCell4.exe on the window's START page (or LINK YOUR DOUBLE AGENT in its header)";

// The sentence that says once why Double Agent is not linked and what to do: "The linked Double
// Agent program C:\x\y.exe is not there, so Double Agent is not linked: select your
// SplinterCell4.exe again (<the controls above>, or double-agent-exe in section [launcher] of the
// per-user launcher.ini)."
std::string double_agent_link_problem_text(const DoubleAgentLinkProblem& problem);

struct LauncherSettings {
  // A folder that passed the game-folder check, or is a game whose container or program is
  // missing: the game's root.
  std::optional<std::filesystem::path> game;
  // The user's SplinterCell4.exe, recognised as Double Agent's program.
  std::optional<std::filesystem::path> double_agent_exe;
  // A stored program path that was not recognised; never saved back.
  std::optional<DoubleAgentLinkProblem> double_agent_rejected;
  // At least 640 x 480 and within the screen.
  std::optional<WindowSize> window_size;
  // The preview view: "green" when true, "color" when false.
  bool preview_green = false;
};

// <per-user data folder>\launcher.ini; nothing when that folder cannot be determined.
std::optional<std::filesystem::path> user_launcher_ini_path();

// The settings of the per-user file; what is missing or does not pass its check stays absent.
// Never fails. The screen size bounds the window size.
LauncherSettings load_launcher_settings(std::int32_t screen_width, std::int32_t screen_height);
LauncherSettings load_launcher_settings_from(const std::filesystem::path& file, std::int32_t screen_width,
                                             std::int32_t screen_height);

// Writes the present members and the preview into the per-user file; an absent member leaves
// an existing key as it is.
std::expected<void, std::string> save_launcher_settings(const LauncherSettings& settings);
std::expected<void, std::string> save_launcher_settings_to(const std::filesystem::path& file,
                                                           const LauncherSettings& settings);

}  // namespace bs
