#pragma once
// The snapshot mode: renders the window without showing it. `--snapshot sizes <file>` writes
// the table of window sizes (snapshot_sizes.h); `--snapshot <tab> <png> [key=value ...]` builds
// the state from the script (snapshot_script.h), paints the window off-screen exactly as the
// window paints itself, writes the picture as a PNG and the texts that the last paint had to
// shorten or drop into "<png>.cut.txt". Nothing is printed; the exit code tells the outcome:
// 0 done, 1 failed, 2 the PNG was written and texts were cut.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bild/rgba_image.h"
#include "platform/bitmap.h"
#include "platform/window.h"
#include "ui/action_effects.h"
#include "ui/canvas.h"
#include "ui/job_thread.h"
#include "ui/snapshot_script.h"
#include "ui/state_cell.h"
#include "ui/text_fit.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace bs::ui {

inline constexpr int kSnapshotDone = 0;
inline constexpr int kSnapshotFailed = 1;
inline constexpr int kSnapshotCut = 2;

// What a snapshot run reaches outside itself; `default_snapshot_environment` wires the program's
// own, tests paint onto a recording canvas.
struct SnapshotEnvironment {
  UiServices ui;
  ShellServices shell;
  JobLauncher jobs;
  // Paints into a new off-screen 32-bit top-down bitmap of width x height and gives it with the
  // pixels; nothing when the bitmap or its device context cannot be made.
  std::function<std::unique_ptr<platform::Bitmap>(std::int32_t width, std::int32_t height,
                                                  const std::function<void(Canvas&)>& paint)>
      paint_offscreen;
  std::function<platform::MonitorFacts()> this_pc;
  std::function<FrameSize(std::int32_t dpi)> frame_at;
  std::function<void(FontHandle)> delete_font;
};

SnapshotEnvironment default_snapshot_environment();

// The arguments after `--snapshot`; gives the exit code.
int snapshot_main(std::span<const std::string> args, const SnapshotEnvironment& env);
int snapshot_main(std::span<const std::string> args);

// Every paint of a run onto one canvas: the first with the targets, one after each key letter
// (the action a key asks for runs as it would without a window), and the last; gives the texts
// the last paint drew, in paint order.
std::vector<std::string> play_snapshot(UiStateCell& cell, Canvas& canvas, const SnapshotScript& script,
                                       const SnapshotEnvironment& env);

// The first paint, which records the click regions; then the mouse over the first region with
// the hover id (nothing changes when none has it) and the focus on the first region with the
// focus id (no focus when none has it). Each target that is an item, option or outfit is
// previewed: the hover target only when its region was found, the focus target in any case.
void snapshot_paint_with_targets(Canvas& canvas, CutList& cuts, std::int32_t width, std::int32_t height,
                                 UiState& state, std::optional<ActionId> hover, std::optional<ActionId> focus);

// Empties the cut list and paints the picture that is written, so the list holds exactly what
// this paint shortened or dropped.
void snapshot_final_paint(Canvas& canvas, CutList& cuts, std::int32_t width, std::int32_t height, UiState& state);

// The pixels of a 32-bit DIB (blue, green, red, unused) as RGBA with every alpha 255; nothing
// when the bitmap hands out no pixels.
std::optional<RgbaImage> rgba_from_dib(const platform::Bitmap& bitmap);

// The cut file beside a PNG: "<png>.cut.txt".
std::string cut_file_path(std::string_view png);

// The file of the texts painted beside a PNG: "<png>.txt".
std::string text_file_path(std::string_view png);

}  // namespace bs::ui
