#include "ui/input.h"

#include <algorithm>
#include <optional>

#include "platform/window.h"

namespace bs::ui {

namespace {

constexpr KeyResult kNothing{};
constexpr KeyResult kRepaint{KeyResult::Effect::repaint};
constexpr KeyResult execute(ActionId id) { return {KeyResult::Effect::execute, id}; }

KeyResult focus_step(UiState& state, int direction) {
  move_focus(state, direction);
  return kRepaint;
}

// The row id of a setting when the focus is on one (its arrows never take focus).
std::optional<ActionId> focused_setting_row(const UiState& state) {
  if (!state.focus) return std::nullopt;
  const auto setting = as_setting(state.focus->id);
  if (!setting || setting->op != SettingOp::row) return std::nullopt;
  return state.focus->id;
}

KeyResult sideways(UiState& state, int direction) {
  if (state.install_overlay || state.uninstall_overlay || state.message_view) return focus_step(state, direction);
  if (state.gallery) return execute(direction < 0 ? action::kGalleryPrevious : action::kGalleryNext);
  if (const auto row = focused_setting_row(state)) {
    const SettingOp step = direction < 0 ? SettingOp::down : SettingOp::up;
    return execute(*row + static_cast<ActionId>(step));
  }
  return focus_step(state, direction);
}

KeyResult escape(UiState& state) {
  if (state.message_view) {
    state.message_view = false;
  } else if (state.uninstall_overlay) {
    state.uninstall_overlay = false;
  } else if (state.install_overlay) {
    state.install_overlay = false;
  } else if (state.gallery) {
    state.gallery.reset();
  } else if (state.focus) {
    state.focus.reset();
  } else {
    return kNothing;
  }
  return kRepaint;
}

// The box that the arrow keys and the wheel scroll, as the painter shows it (an overlay over the
// message view): its UP and DOWN actions and the lines it showed at its last paint.
struct ScrolledBox {
  ActionId up;
  ActionId down;
  std::size_t page;
};

std::optional<ScrolledBox> scrolled_box(const UiState& state) {
  if (state.install_overlay || state.uninstall_overlay) {
    return ScrolledBox{action::kOverlayUp, action::kOverlayDown, state.overlay_page};
  }
  if (state.message_view) return ScrolledBox{action::kMessageUp, action::kMessageDown, state.message_page};
  return std::nullopt;
}

}  // namespace

void preview_item(UiState& state, ActionId id) {
  if (!is_item_id(id)) return;
  if (id != state.previewed_item) state.preview_index = 0;
  state.previewed_item = id;
}

ActionId hit_test(const UiState& state, std::int32_t x, std::int32_t y) {
  for (const HitRegion& region : state.regions) {
    if (region.rect.contains(x, y)) return region.id;
  }
  return action::kNone;
}

KeyResult handle_key(UiState& state, std::uint32_t virtual_key, bool shift) {
  // The message view and the overlays scroll with the arrow keys; Tab still walks their buttons.
  if (const auto box = scrolled_box(state); box && (virtual_key == key::kUp || virtual_key == key::kDown)) {
    return execute(virtual_key == key::kUp ? box->up : box->down);
  }
  switch (virtual_key) {
    case key::kTab:
      return focus_step(state, shift ? -1 : 1);
    case key::kUp:
      return focus_step(state, -1);
    case key::kDown:
      return focus_step(state, 1);
    case key::kLeft:
      return sideways(state, -1);
    case key::kRight:
      return sideways(state, 1);
    case key::kEnter:
      if (state.install_overlay) return execute(action::kInstallContinue);
      if (state.focus) return execute(state.focus->id);
      return kNothing;
    case key::kEscape:
      return escape(state);
    default:
      return kNothing;
  }
}

WheelResult handle_wheel(UiState& state, std::int32_t delta, std::uint32_t lines_per_notch) {
  const auto box = scrolled_box(state);
  if (!box) {
    state.wheel_rest = 0;
    return {};
  }
  const std::int64_t turned = std::int64_t{state.wheel_rest} + delta;
  const std::int64_t notches = turned / kWheelNotch;
  state.wheel_rest = static_cast<std::int32_t>(turned % kWheelNotch);
  const std::size_t lines_each =
      lines_per_notch == platform::kWheelPageScroll ? std::max<std::size_t>(box->page, 1) : lines_per_notch;
  // More steps than any message has lines; a scroll past the end stops at the last page when
  // the view paints.
  constexpr std::size_t kMostSteps = 1000;
  const std::size_t count = std::min(static_cast<std::size_t>(notches < 0 ? -notches : notches) *
                                         std::min(lines_each, kMostSteps),
                                     kMostSteps);
  if (count == 0) return {};
  return {notches > 0 ? box->up : box->down, count};
}

void move_focus(UiState& state, int direction) {
  const auto n = static_cast<std::int64_t>(state.regions.size());
  if (n == 0) return;
  const ActionId current = state.focus ? state.focus->id : action::kNone;
  std::int64_t index = 0;
  if (state.focus) {
    index = static_cast<std::int64_t>(state.focus->index);
  } else {
    index = direction < 0 ? n : -1;
  }
  for (std::int64_t tries = 0; tries < n; ++tries) {
    index = ((index + direction) % n + n) % n;
    const ActionId id = state.regions[static_cast<std::size_t>(index)].id;
    if (id == current) continue;
    if (const auto setting = as_setting(id); setting && setting->op != SettingOp::row) continue;
    state.focus = UiFocus{static_cast<std::size_t>(index), id};
    state.hover = action::kNone;
    preview_item(state, id);
    return;
  }
}

bool on_mouse_move(UiState& state, ActionId id, std::int32_t x, std::int32_t y) {
  const ActionId old = state.hover;
  state.hover = id;
  state.mouse = {x, y};
  preview_item(state, id);
  return id != old;
}

void on_activate(UiState& state, bool animate, const UiServices& services) {
  if (!state.busy) {
    recheck_install_status(state, services);
    // Files copied beside the linked Double Agent while the window was in the background count
    // from now on: only their places, sizes and times are looked at here, and when one changed
    // they are checked off the window's thread.
    ask_double_agent_files_check(state, services);
  }
  state.animate = animate;
}

void store_window_size(UiState& state, const Rect& window_rect, const UiServices& services) {
  const WindowSize size{window_rect.width(), window_rect.height()};
  if (size == state.window_size) return;
  state.window_size = size;
  state.launcher.window_size = size;
  if (state.settings_removed) return;
  if (auto saved = services.save_launcher_settings(state.launcher); !saved) {
    set_status(state, saved.error(), StatusKind::error);
  }
}

}  // namespace bs::ui
