/*
 * Works out how large the window would open on a set of screens and reports it as text. A list of
 * screens is built first, each is turned into a line by the window's own size rule, and the lines
 * are joined into a table.
 */
#include "ui/snapshot_sizes.h"

#include <fmt/format.h>

#include <algorithm>

namespace bs::ui {

std::vector<ReferenceScreen> reference_screens(const WorkArea& this_pc, std::int32_t this_pc_dpi,
                                               const std::function<FrameSize(std::int32_t dpi)>& frame_at) {
  // A DPI below 96 is raised first, so the scaling worked out from it is at least 100: 72 gives
  // 100 %, 168 gives 175 %.
  const std::int32_t dpi = std::max(this_pc_dpi, 96);
  std::vector<ReferenceScreen> screens = {
      {"this PC, primary monitor", this_pc.width, this_pc.height, dpi, dpi * 100 / 96, {}},
      {"1920 x 1080 at 100 %", 1920, 1040, 96, 100, {}},
      {"2560 x 1440 at 125 %", 2560, 1392, 120, 125, {}},
      {"3840 x 2160 at 150 %", 3840, 2088, 144, 150, {}},
      {"1366 x 768 at 100 %", 1366, 728, 96, 100, {}},
  };
  // The frames were left empty above and are filled here, once the DPI of each screen is settled.
  for (ReferenceScreen& screen : screens) screen.frame = frame_at(screen.dpi);
  return screens;
}

std::string sizes_line(const ReferenceScreen& screen) {
  // The window's own rule, which counts a work area below 640 x 480 as that size; the share is
  // of the height the rule worked with, so a screen that reports no size gives no division by 0.
  const WindowPlacement outer =
      initial_window_size({0, 0, screen.work_width, screen.work_height}, screen.dpi, screen.frame, std::nullopt);
  const std::int32_t used_height = std::max(screen.work_height, kMinWorkHeight);
  const float share = static_cast<float>(outer.height) * 100.0f / static_cast<float>(used_height);
  // The unit comes from the area inside the frame: 896 x 839 with a 16 x 39 frame leaves 880 x
  // 800, which gives 96.
  const std::int32_t scale = ui_unit(outer.width - screen.frame.width, outer.height - screen.frame.height);
  return fmt::format(
      "{}: work area {} x {}, scaling {} %, window {} x {} = {:.1f} % of the usable height, scale {}, smallest type {} "
      "px (12 px at this scaling: {} px)",
      screen.name, screen.work_width, screen.work_height, screen.scaling, outer.width, outer.height, share, scale,
      scale / 8, 12 * screen.dpi / 96);
}

std::string sizes_table(const std::vector<ReferenceScreen>& screens) {
  std::string table;
  for (const ReferenceScreen& screen : screens) {
    // A line is never empty, so an empty table means the first one.
    if (!table.empty()) table += "\r\n";
    table += sizes_line(screen);
  }
  return table;
}

}  // namespace bs::ui
