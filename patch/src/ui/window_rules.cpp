/*
 * Computes the window's opening rectangle and its layout scale from the arguments alone, with no
 * state and no system calls. The first function reckons in outer sizes, frame included; the second
 * expects a client size.
 */
#include "ui/window_rules.h"

#include <algorithm>

namespace bs::ui {

WindowPlacement initial_window_size(const WorkArea& work, std::int32_t dpi, const FrameSize& frame,
                                    const std::optional<WindowSize>& stored) {
  // 64-bit arithmetic: a DPI or a work area from the system is never trusted to keep the
  // products below 2^31.
  const std::int64_t work_width = std::max(work.width, kMinWorkWidth);
  const std::int64_t work_height = std::max(work.height, kMinWorkHeight);
  std::int64_t width = 0;
  std::int64_t height = 0;
  if (stored && stored->width <= work_width && stored->height <= work_height) {
    width = stored->width;
    height = stored->height;
  } else {
    const std::int64_t low = work_height * 55 / 100;
    const std::int64_t high = work_height * 90 / 100;
    const std::int64_t want = std::max(work_height * 60 / 100, std::int64_t{800} * dpi / 96 + frame.height);
    const std::int64_t outer = std::clamp(want, low, high);
    // The minimum is applied after the clamp, so it wins over the 90 % limit: work height 480 with
    // a 39-pixel frame gives 432 - 39 = 393, raised to 600.
    const std::int64_t client_height = std::max<std::int64_t>(outer - frame.height, kMinClientHeight);
    const std::int64_t client_width = std::max<std::int64_t>(
        std::min(work_width * 92 / 100 - frame.width, client_height * 880 / 800), kMinClientWidth);
    width = client_width + frame.width;
    height = client_height + frame.height;
  }
  // The offset turns negative when the minimum client outgrows the work area: (480 - 639) / 2 =
  // -79.
  return {static_cast<std::int32_t>(work.left + (work_width - width) / 2),
          static_cast<std::int32_t>(work.top + (work_height - height) / 2), static_cast<std::int32_t>(width),
          static_cast<std::int32_t>(height)};
}

std::int32_t ui_unit(std::int32_t width, std::int32_t height) {
  // Multiplying before dividing keeps the precision: 1920 x 1040 gives min(209, 124) = 124.
  const std::int64_t unit = std::min(std::int64_t{width} * 96 / 880, std::int64_t{height} * 96 / 800);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(unit, 72, 480));
}

}  // namespace bs::ui
