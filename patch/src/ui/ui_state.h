#pragma once
// Everything the window shows and everything the user has chosen, in one record, and the small
// operations on it that the actions, the painter and the jobs share. The record belongs to the
// window's thread (see UiStateCell); the functions here take it as a parameter and never reach
// for it themselves.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auswahl/catalogue.h"
#include "auswahl/content_plan.h"
#include "auswahl/launcher_settings.h"
#include "bsini/settings_table.h"
#include "platform/bitmap.h"
#include "spindel/status.h"
#include "ui/action_id.h"
#include "ui/canvas.h"
#include "ui/da_files_check.h"
#include "ui/geometry.h"
#include "ui/jobs.h"
#include "ui/ui_services.h"

namespace bs::ui {

enum class StatusKind : std::uint8_t { note = 0, hint = 1, error = 2 };

// A click region recorded by the last paint, in paint order: the first that contains a point
// wins a click, and the keyboard focus walks them in this order.
struct HitRegion {
  Rect rect;
  ActionId id = action::kNone;

  friend bool operator==(const HitRegion&, const HitRegion&) = default;
};

// The keyboard focus: an index into the regions and the id that region had when focused, so
// that a repaint can find the region again when it moved.
struct UiFocus {
  std::size_t index = 0;
  ActionId id = action::kNone;

  friend bool operator==(const UiFocus&, const UiFocus&) = default;
};

struct MousePosition {
  std::int32_t x = -1;
  std::int32_t y = -1;
};

// One decoded picture, keyed by its name and whether it was decoded for the colour view. A
// picture that failed to decode is kept with a null bitmap and not tried again.
struct PictureCacheEntry {
  std::string name;
  bool colour = false;
  std::shared_ptr<const platform::Bitmap> picture;
};

struct UiState {
  std::optional<std::size_t> gallery;  // picture 0..51 of the open model gallery
  std::optional<UiFocus> focus;
  std::future<JobResult> job_receiver;  // valid while a job runs
  SettingValues settings = default_setting_values();
  std::vector<HitRegion> regions;
  std::vector<PictureCacheEntry> picture_cache;
  std::string status;
  LauncherSettings launcher;
  std::optional<std::filesystem::path> game_folder;  // the game's root
  std::optional<InstallStatus> install_status;
  // The game folder is a game whose container or program is missing: no status is had of it, and
  // only the removal works there (UiServices::incomplete_game); gathered with the install status.
  std::optional<IncompleteGame> incomplete_game;
  // Why the game's container builds no content, where that is known without reading it whole,
  // and whether the older tool's undo gives its original back (UiServices::look_at_container);
  // gathered with the install status.
  std::optional<std::string> container_builds_none;
  bool original_after_undo = false;
  std::optional<std::string> double_agent;  // "<display name> -- <file name>" of the linked program
  // Found beside the linked program (none without one); both count as found while a newly linked
  // program's first check runs.
  DoubleAgentFiles double_agent_files;
  // The places, sizes and times the files had when `double_agent_files` was found for them.
  std::optional<DoubleAgentFilesStamp> double_agent_files_stamp;
  // The check of the files, which runs off the window's thread (da_files_check.h).
  DaFilesCheck double_agent_files_check;
  std::size_t tab = 0;
  std::size_t settings_page = 0;
  std::size_t preview_index = 0;
  ActionId selected_item = item_choice_id(0, 0);
  ActionId previewed_item = action::kNone;  // none: the selected item is previewed
  ActionId hover = action::kNone;
  MousePosition mouse;
  WindowSize window_size;  // the outer size last stored
  FontHandle font_normal = 0;
  FontHandle font_small = 0;
  FontHandle font_bold = 0;
  std::uint32_t frame_counter = 0;
  std::int32_t font_unit = 0;  // the UI unit the fonts were made for
  bool install_overlay = false;
  bool uninstall_overlay = false;
  std::size_t overlay_scroll = 0;  // the open install or remove overlay's first line shown
  std::size_t overlay_page = 0;    // the lines the overlay showed at its last paint (0: all of them)
  // The plan of the open overlay's job, worked out when it opened (an install's once the verdict
  // on the Double Agent files is in); nothing while `plan_check`, which works it out off the
  // window's thread, is on its way, or while an install's plan waits for that verdict.
  std::optional<JobPlanFacts> plan_facts;
  std::future<JobPlanFacts> plan_check;
  bool message_view = false;       // the last result shown whole
  std::size_t message_scroll = 0;  // the message view's first line
  std::size_t message_page = 0;    // the lines the message view showed at its last paint
  std::int32_t wheel_rest = 0;     // a turn of the mouse wheel short of a notch, kept for the next
  bool needs_admin = false;       // the next job runs through the elevated helper
  bool busy = false;              // a job runs; actions change nothing
  bool close_requested = false;   // closed while busy: close when the job ends
  bool settings_removed = false;  // the last job removed the settings: do not save launcher settings
  bool animate = true;
  StatusKind status_kind = StatusKind::note;
  Selection selection{};
  ComingSoon coming_soon;  // the choices this build cannot make, worked out at start
};

// The initial state: the per-user launcher settings, the game folder (BRISCA_SPINDLE_GAME when
// set, else the stored one, else the first game the search finds), the linked Double Agent
// program, and that game's selection, settings and install status. The linked program's files are
// not read here: a check of them is wanted, which the window starts on a thread of its own.
UiState ui_state_new(const UiServices& services);

// Takes the launcher settings' Double Agent program as the linked one when it is recognised
// (none otherwise); its files are checked off the window's thread when that is needed.
void take_double_agent_link(UiState& state, const UiServices& services);

// Reads again what a job may have changed on the disk: the per-user launcher settings with the
// Double Agent link and the game's install status, and with `with_selection` also the game's
// selection and settings (after a failed job the user's unsaved choices stay).
void read_state_from_disk(UiState& state, const UiServices& services, bool with_selection);

// Sets the status line, without the " (os error N)" parts that the system's texts carry: each
// is cut up to and including the next ")", and the rest of the text when no ")" follows. The
// command line's steps are named by the window's buttons (window_words.h).
void set_status(UiState& state, std::string_view text, StatusKind kind);

// Takes a game folder (or none) into the state with its selection, settings and install status.
void set_game_folder(UiState& state, const std::optional<std::filesystem::path>& root, const UiServices& services);

// Gathers the install status of the game folder again; absent without one or when it fails.
void recheck_install_status(UiState& state, const UiServices& services);

// The status line for a game whose container or program is missing: a short first sentence that
// names the file, then the commands' own words on the repair.
std::string incomplete_game_text(const IncompleteGame& game);

// The caption of the bottom bar's install button as the window shows it now: "APPLY" where the
// spindle's verdict finds it recorded in the game (installed, or incomplete), else "INSTALL".
std::string_view install_button(const UiState& state);

// The choices that cannot be picked as things stand, besides those needing a Double Agent that
// is not linked: those this build cannot make, and with a linked Double Agent those whose
// Common.lin or CommonTex.lin is not there to be read.
ComingSoon closed_choices(const UiState& state);

// Whether the next install (or removal) will need the elevated helper run.
void update_needs_admin(UiState& state, bool for_removal, const UiServices& services);

// What the user's Double Agent link and this build allow, for the content plan.
ContentPlanFacts content_plan_facts(const UiState& state);

// Why no content is built on the game's container where the stored selection asks for content
// that this build makes: the verdict START, the summary and the bottom bar give first, as the
// install's plan does. Nothing otherwise.
std::optional<std::string> container_verdict_first(const UiState& state);

// The content plan of the stored selection: what an install builds, and each choice it does not
// build with why, as --install decides it.
ContentPlan content_plan_of(const UiState& state);

// The selection that a job builds and the selection summary and the snapshot mode use: the
// plan's, with the high-detail goggles that Sam in high detail is built with.
Selection effective_selection(const UiState& state);

// "<display name> -- <file name>" of a recognised Double Agent program.
std::string double_agent_text(const DaExeInfo& info, const std::filesystem::path& path);

}  // namespace bs::ui
