#pragma once
// The two size rules of the window: the outer size and place it opens with, and the UI unit
// that scales the layout to the client size. The snapshot mode uses both without a window.

#include <cstdint>
#include <optional>

#include "auswahl/launcher_settings.h"

namespace bs::ui {

// The work area of a monitor: the screen without the task bar.
struct WorkArea {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// What the frame of an overlapped window without menu adds to the client area at a DPI.
struct FrameSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The outer rectangle of the window: its top-left corner and size.
struct WindowPlacement {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// The smallest work area the rule sizes and centres for; smaller ones count as this.
inline constexpr std::int32_t kMinWorkWidth = 640;
inline constexpr std::int32_t kMinWorkHeight = 480;

// The smallest client the layout is made for (the UI unit's lowest, 72): the rule never opens
// the window smaller, and the window cannot be made smaller by hand.
inline constexpr std::int32_t kMinClientWidth = 660;
inline constexpr std::int32_t kMinClientHeight = 600;

// The outer size the window opens with, centred in the work area. A stored size that fits the
// work area is taken as it is. Otherwise the client gets 60 % of the work height or the 800
// design pixels at this DPI, whichever is more, within 55 % to 90 % of the work height and at
// least 600 pixels; its width follows the 880 x 800 layout, at most 92 % of the work width and
// at least 660 pixels. All divisions truncate.
WindowPlacement initial_window_size(const WorkArea& work, std::int32_t dpi, const FrameSize& frame,
                                    const std::optional<WindowSize>& stored);

// The UI unit of a client of width x height: 96 at the 880 x 800 reference, following the
// narrower of the two ratios, within 72 to 480.
std::int32_t ui_unit(std::int32_t width, std::int32_t height);

}  // namespace bs::ui
