#pragma once
// Mouse and keys as the window takes them: which region is under a point, what a key does, how
// the keyboard focus walks the painted regions, what the mouse over a region changes, and the
// window size that is stored when a move or resize ends. Everything here changes UiState only;
// the window turns the answers into repaints and actions.

#include <cstddef>
#include <cstdint>

#include "ui/action_id.h"
#include "ui/geometry.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace bs::ui {

// The keys the window answers, by their Windows virtual-key codes.
namespace key {
inline constexpr std::uint32_t kTab = 0x09;
inline constexpr std::uint32_t kEnter = 0x0D;
inline constexpr std::uint32_t kEscape = 0x1B;
inline constexpr std::uint32_t kLeft = 0x25;
inline constexpr std::uint32_t kUp = 0x26;
inline constexpr std::uint32_t kRight = 0x27;
inline constexpr std::uint32_t kDown = 0x28;
}  // namespace key

// What a key asks of the window.
struct KeyResult {
  enum class Effect : std::uint8_t { nothing = 0, repaint = 1, execute = 2 };
  Effect effect = Effect::nothing;
  ActionId id = action::kNone;  // for execute

  friend bool operator==(const KeyResult&, const KeyResult&) = default;
};

// The id of the first region in paint order that contains the point; 0 when none does.
ActionId hit_test(const UiState& state, std::int32_t x, std::int32_t y);

// Tab, Shift+Tab and the arrows move the focus or step what is focused, except that Up and Down
// scroll an open overlay or message view; Enter runs the focused region (or CONTINUE on the
// install overlay), Escape closes the first of the message view, the remove overlay, the install
// overlay, the gallery and the focus that is open. Other keys do nothing.
KeyResult handle_key(UiState& state, std::uint32_t virtual_key, bool shift);

// What a turn of the mouse wheel asks of the window: an action run `count` times (none: nothing).
struct WheelResult {
  ActionId id = action::kNone;
  std::size_t count = 0;

  friend bool operator==(const WheelResult&, const WheelResult&) = default;
};

// A notch of the mouse wheel, in the units of its turns (WHEEL_DELTA).
inline constexpr std::int32_t kWheelNotch = 120;

// The wheel scrolls the open install or remove overlay, or else the message view: a turn away
// from the user scrolls up, towards the user down, `lines_per_notch` lines a notch (a page a
// notch for platform::kWheelPageScroll, as the box last showed it). Turns short of a notch, as
// touchpads give them, add up until they make one. While none of them is open the wheel does
// nothing and nothing adds up.
WheelResult handle_wheel(UiState& state, std::int32_t delta, std::uint32_t lines_per_notch);

// Moves the focus one region forward (+1) or back (-1) in paint order, from the focused region
// or, without one, onto the first or the last. Regions with the focused id are passed over, and
// of a setting only its row takes focus, not its arrows. Focusing an item previews it.
void move_focus(UiState& state, int direction);

// The mouse at (x, y) over the region with that id (0 for none): an item under the mouse is
// previewed and stays previewed when the mouse leaves it. Gives whether the hovered id changed.
bool on_mouse_move(UiState& state, ActionId id, std::int32_t x, std::int32_t y);

// An item id newly under the mouse or the focus is previewed from its first picture on; other
// ids change nothing.
void preview_item(UiState& state, ActionId id);

// The window was activated: the install status is gathered again (unless a job runs), so that a
// game started or closed meanwhile shows, and the linked Double Agent's files are checked again
// when one changed; `animate` is the system's animation setting.
void on_activate(UiState& state, bool animate, const UiServices& services);

// A move or resize ended with the window at that outer rectangle: a new size is kept and saved
// in the launcher settings (not after a removal of the settings); a failed save shows as an error.
void store_window_size(UiState& state, const Rect& window_rect, const UiServices& services);

}  // namespace bs::ui
