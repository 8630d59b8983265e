#pragma once
// The table of window sizes that `--snapshot sizes` writes: what size and type size the window
// would open with on this PC and on four reference screens, so that a layout can be judged for
// screens the developer does not have.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/window_rules.h"

namespace bs::ui {

// One screen of the table: a name, its work area, its DPI with the scaling it stands for, and
// the frame the window gets at that DPI.
struct ReferenceScreen {
  std::string name;
  std::int32_t work_width = 0;
  std::int32_t work_height = 0;
  std::int32_t dpi = 96;
  std::int32_t scaling = 100;  // per cent
  FrameSize frame;
};

// "this PC, primary monitor" with its work area and system DPI (at least 96), then 1920 x 1080 at
// 100 %, 2560 x 1440 at 125 %, 3840 x 2160 at 150 % and 1366 x 768 at 100 %, each with the frame
// that `frame_at` gives for its DPI.
std::vector<ReferenceScreen> reference_screens(const WorkArea& this_pc, std::int32_t this_pc_dpi,
                                               const std::function<FrameSize(std::int32_t dpi)>& frame_at);

// The line of one screen: the window that the size rule gives it (without a stored size), the
// share of the work height it takes, its UI unit and the height of the small type.
std::string sizes_line(const ReferenceScreen& screen);

// The lines of every screen joined by CR LF, without a line end after the last.
std::string sizes_table(const std::vector<ReferenceScreen>& screens);

}  // namespace bs::ui
