/*
 * Turns command-line arguments into a picture of the window, or into a table of window sizes, and
 * reports the outcome as an exit code. A picture run checks the script, builds the state in a
 * UiStateCell, and lets play_snapshot paint the first frame, the key presses and the last frame
 * onto one off-screen canvas. The bitmap then becomes RGBA and is saved, followed by the painted
 * texts and the cut list. The cell carries the state and the cut list through all these steps, so
 * their order matters.
 */
#include "ui/snapshot.h"

#include <fmt/format.h>

#include <algorithm>

#include "bild/png.h"
#include "platform/gdi_canvas.h"
#include "platform/platform.h"
#include "text/utf8.h"
#include "ui/input.h"
#include "ui/painter.h"
#include "ui/snapshot_script.h"
#include "ui/snapshot_sizes.h"
#include "ui/state_cell.h"
#include "ui/text_log_canvas.h"

namespace bs::ui {

namespace {

// A view, not a copy: the text has to outlive the span. The callers here pass a local string
// straight into the write call.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

int write_sizes(std::string_view file, const SnapshotEnvironment& env) {
  const platform::MonitorFacts this_pc = env.this_pc();
  const std::string table = sizes_table(reference_screens(this_pc.work, this_pc.dpi, env.frame_at));
  // The write gives something that tests true when it failed, hence the failure code on the true
  // branch.
  return platform::write_file_replacing(path_from_utf8(file), as_bytes(table)) ? kSnapshotFailed : kSnapshotDone;
}

// The cut list beside the PNG, or the one an earlier run left there removed.
int write_cut_file(std::string_view png, const CutList& cuts) {
  const std::filesystem::path path = path_from_utf8(cut_file_path(png));
  if (cuts.empty()) {
    platform::remove_file(path);  // nothing there, or it cannot go: either way the PNG stands
    return kSnapshotDone;
  }
  std::string text;
  for (const std::string& cut : cuts) {
    // The break goes between entries and not after the last: cuts "a" and "b" give "a\r\nb". The
    // text file below ends every line with one instead.
    if (!text.empty()) text += "\r\n";
    text += cut;
  }
  platform::write_file_replacing(path, as_bytes(text));  // the code says "cut" either way
  return kSnapshotCut;
}

// Every text of the picture, one a line in paint order, beside the PNG. A text that holds a line
// break (none does today) would read as two lines.
bool write_text_file(std::string_view png, const std::vector<std::string>& painted) {
  std::string text;
  for (const std::string& line : painted) {
    text += line;
    text += "\r\n";
  }
  // Negated because the write call tests true on failure; this function gives true on success. Its
  // failure fails the run, although the PNG is already on disk by then.
  return !platform::write_file_replacing(path_from_utf8(text_file_path(png)), as_bytes(text));
}

// A failed snapshot says why on standard error, which never carries a reply.
int failed(std::string_view why) {
  platform::write_diagnostic_line(fmt::format("snapshot: {}", why));
  return kSnapshotFailed;
}

// Reads args[0] and args[1] unchecked, so the caller must have made sure of two arguments;
// snapshot_main does.
int render(std::span<const std::string> args, const SnapshotEnvironment& env) {
  if (!find_snapshot_tab(args[0])) return failed(fmt::format("no tab called {}", args[0]));
  // A misspelt item would paint another state than the one asked for: it is refused before
  // anything runs, as an unknown tab is.
  if (auto refused = snapshot_script_refusal(args)) return failed(*refused);
  UiStateCell cell(ui_state_new(env.ui));
  SnapshotScript script;
  if (!cell.with_state([&](UiState& state) { return apply_snapshot_script(state, args, script, env.ui, env.jobs); })) {
    return failed("the script has an item that is not understood");
  }
  // Also catches sizes that could not be used as numbers, because script_size turns those into 0.
  // For example, size=99999999999x900 passes the refusal check, which reads 64 bits, but its width
  // does not fit 32 bits, becomes 0 and is refused here.
  if (script.width < 100 || script.height < 100) return failed("the size is below 100 x 100");

  // Filled through a reference from inside the paint callback, so that callback has to run before
  // paint_offscreen returns.
  std::vector<std::string> painted;
  std::unique_ptr<platform::Bitmap> bitmap = env.paint_offscreen(
      script.width, script.height, [&](Canvas& canvas) { painted = play_snapshot(cell, canvas, script, env); });
  // Comes before the bitmap is tested, so the fonts held in the state are released when painting
  // failed as well.
  cell.with_state([&](UiState& state) { free_fonts(state, env.delete_font); });
  if (!bitmap) return failed("the window could not be painted off-screen");
  const std::optional<RgbaImage> image = rgba_from_dib(*bitmap);
  // The image holds its own copy of the pixels, so the bitmap can go before the PNG is written.
  bitmap.reset();
  if (!image) return failed("the painted picture could not be read");
  if (!save_png(path_from_utf8(args[1]), *image)) return failed(fmt::format("{} could not be written", args[1]));
  if (!write_text_file(args[1], painted)) return failed(fmt::format("{} could not be written", text_file_path(args[1])));
  // Last, because its result is the exit code: done, or cut when texts were shortened. The PNG and
  // the text file are in place by then.
  return write_cut_file(args[1], cell.cut_list());
}

}  // namespace

SnapshotEnvironment default_snapshot_environment() {
  SnapshotEnvironment env;
  env.ui = default_ui_services();
  env.shell = default_shell_services();
  env.jobs = default_job_launcher();
  env.paint_offscreen = platform::paint_offscreen;
  env.this_pc = platform::primary_monitor_facts;
  env.frame_at = platform::window_frame_at_dpi;
  env.delete_font = platform::delete_gdi_font;
  return env;
}

int snapshot_main(std::span<const std::string> args, const SnapshotEnvironment& env) {
  // Ends with the failure code and no diagnostic line.
  if (args.size() < 2) return kSnapshotFailed;
  // Tested before any tab lookup, so this exact word means the table even if a tab name began with
  // it.
  if (args[0] == "sizes") return write_sizes(args[1], env);
  return render(args, env);
}

int snapshot_main(std::span<const std::string> args) { return snapshot_main(args, default_snapshot_environment()); }

std::vector<std::string> play_snapshot(UiStateCell& cell, Canvas& canvas, const SnapshotScript& script,
                                       const SnapshotEnvironment& env) {
  CutList& cuts = cell.cut_list();
  cell.with_state([&](UiState& state) {
    snapshot_paint_with_targets(canvas, cuts, script.width, script.height, state, script.hover, script.focus);
  });
  // A letter without a key is skipped and causes no paint of its own.
  for (const char letter : script.keys) {
    const auto key = script_key(letter);
    if (!key) continue;
    const KeyResult result = cell.with_state([&](UiState& state) { return handle_key(state, key->virtual_key, key->shift); });
    if (result.effect == KeyResult::Effect::execute) {
      // Takes the cell, not the state, so it is called after the with_state call above has ended
      // and not from inside it.
      run_action(cell, std::nullopt, result.id, env.ui, env.shell, env.jobs);
    }
    cell.with_state([&](UiState& state) { paint_ui(canvas, cuts, script.width, script.height, state); });
  }
  // Wraps the canvas for the last paint alone, so earlier texts are not logged. With keys "TT"
  // there are four paints, and the list holds the texts of the fourth.
  TextLogCanvas logged(canvas);
  cell.with_state([&](UiState& state) { snapshot_final_paint(logged, cuts, script.width, script.height, state); });
  return logged.texts();
}

// Hover and focus are looked up in the regions that the paint here records, so the paint has to
// come first. Their effect is not painted here; it shows from the next paint on.
void snapshot_paint_with_targets(Canvas& canvas, CutList& cuts, std::int32_t width, std::int32_t height,
                                 UiState& state, std::optional<ActionId> hover, std::optional<ActionId> focus) {
  paint_ui(canvas, cuts, width, height, state);
  const auto first_region = [&state](ActionId id) {
    return std::find_if(state.regions.begin(), state.regions.end(), [id](const HitRegion& r) { return r.id == id; });
  };
  if (hover) {
    if (const auto region = first_region(*hover); region != state.regions.end()) {
      on_mouse_move(state, *hover, (region->rect.left + region->rect.right) / 2,
                    (region->rect.top + region->rect.bottom) / 2);
    }
  }
  if (focus) {
    if (const auto region = first_region(*focus); region != state.regions.end()) {
      // The focus keeps the region's position in the list together with its id, so the position is
      // taken from the list as this paint left it.
      state.focus = UiFocus{static_cast<std::size_t>(region - state.regions.begin()), *focus};
    } else {
      state.focus.reset();
    }
    preview_item(state, *focus);
  }
}

void snapshot_final_paint(Canvas& canvas, CutList& cuts, std::int32_t width, std::int32_t height, UiState& state) {
  cuts.clear();
  paint_ui(canvas, cuts, width, height, state);
}

std::optional<RgbaImage> rgba_from_dib(const platform::Bitmap& bitmap) {
  const auto width = static_cast<std::size_t>(std::max(bitmap.width(), 0));
  const auto height = static_cast<std::size_t>(std::max(bitmap.height(), 0));
  const std::span<const std::uint8_t> bits = bitmap.bits();
  // Negative sizes were raised to 0 above and end here too. The loop below reads four bytes a
  // pixel, so a 100 x 100 bitmap must hand out at least 40,000 bytes.
  if (width == 0 || height == 0 || bits.size() < width * height * 4) return std::nullopt;
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.pixels.resize(width * height * 4);
  for (std::size_t i = 0; i < width * height; ++i) {
    // Swaps blue and red and replaces the unused fourth byte: the bytes 10, 20, 30, 0 become 30,
    // 20, 10, 255. Rows keep their order.
    image.pixels[i * 4 + 0] = bits[i * 4 + 2];
    image.pixels[i * 4 + 1] = bits[i * 4 + 1];
    image.pixels[i * 4 + 2] = bits[i * 4 + 0];
    image.pixels[i * 4 + 3] = 255;
  }
  return image;
}

std::string cut_file_path(std::string_view png) { return std::string(png) + ".cut.txt"; }

std::string text_file_path(std::string_view png) { return std::string(png) + ".txt"; }

}  // namespace bs::ui
