#include "ui/window_controller.h"

#include "platform/gdi_canvas.h"
#include "ui/input.h"
#include "ui/job_plan.h"
#include "ui/painter.h"
#include "ui/window_rules.h"

namespace bs::ui {

using platform::WindowReaction;

namespace {

WindowReaction repaint_if(bool changed) { return changed ? WindowReaction::repaint : WindowReaction::none; }

}  // namespace

void WindowController::attach_window(std::uintptr_t window) {
  window_ = window;
  start_wanted_check();
}

void WindowController::start_wanted_check() {
  // Before the window exists (its first activation comes while it is made) the worker's message
  // would go nowhere: the check waits for attach_window.
  if (window_ == 0) return;
  cell_.with_state([&](UiState& state) { start_double_agent_files_check(state, window_, checks_, services_); });
}

WindowPlacement WindowController::placement(const platform::MonitorFacts& monitor) {
  return cell_.with_state([&](UiState& state) {
    return initial_window_size(monitor.work, monitor.dpi, monitor.frame, state.launcher.window_size);
  });
}

void WindowController::opened(bool animate, std::int32_t width, std::int32_t height) {
  cell_.with_state([&](UiState& state) {
    state.animate = animate;
    state.window_size = {width, height};
  });
}

WindowReaction WindowController::key_down(std::uint32_t virtual_key, bool shift) {
  const KeyResult result = cell_.with_state([&](UiState& state) { return handle_key(state, virtual_key, shift); });
  switch (result.effect) {
    case KeyResult::Effect::repaint:
      return WindowReaction::repaint;
    case KeyResult::Effect::execute:
      return run_action_and_repaint(result.id);
    case KeyResult::Effect::nothing:
      break;
  }
  return WindowReaction::none;
}

WindowReaction WindowController::mouse_move(std::int32_t x, std::int32_t y) {
  return repaint_if(cell_.with_state([&](UiState& state) { return on_mouse_move(state, hit_test(state, x, y), x, y); }));
}

WindowReaction WindowController::left_button_down(std::int32_t x, std::int32_t y) {
  bool had_focus = false;
  const ActionId id = cell_.with_state([&](UiState& state) {
    had_focus = state.focus.has_value();
    state.focus.reset();
    return hit_test(state, x, y);
  });
  if (id == action::kNone) return repaint_if(had_focus);  // the focus ring goes
  return run_action_and_repaint(id);
}

WindowReaction WindowController::mouse_wheel(std::int32_t delta, std::uint32_t lines_per_notch) {
  const WheelResult turned =
      cell_.with_state([&](UiState& state) { return handle_wheel(state, delta, lines_per_notch); });
  if (turned.id == action::kNone) return WindowReaction::none;
  for (std::size_t i = 0; i < turned.count; ++i) ui::run_action(cell_, window_, turned.id, services_, shell_, jobs_);
  return WindowReaction::repaint;
}

WindowReaction WindowController::timer_tick() {
  return repaint_if(cell_.with_state([](UiState& state) {
    ++state.frame_counter;
    // The plan of an overlay's job shows once it is worked out.
    const bool planned = take_job_plan(state);
    return state.animate || state.busy || planned;
  }));
}

WindowReaction WindowController::activated(bool animate) {
  cell_.with_state([&](UiState& state) { on_activate(state, animate, services_); });
  start_wanted_check();
  return WindowReaction::repaint;
}

WindowReaction WindowController::close_requested() {
  // A running job is never interrupted: the window stays until its result arrives.
  return cell_.with_state([](UiState& state) {
    if (!state.busy) return WindowReaction::destroy;
    state.close_requested = true;
    return WindowReaction::repaint;
  });
}

WindowReaction WindowController::job_finished() {
  const bool close = cell_.with_state([&](UiState& state) { return take_job_result(state, services_); });
  if (close) return WindowReaction::destroy;
  start_wanted_check();  // the job may have changed the link
  return WindowReaction::repaint;
}

WindowReaction WindowController::double_agent_files_checked() {
  const bool taken = cell_.with_state([&](UiState& state) {
    if (!take_double_agent_files_check(state)) return false;
    // An open install overlay's plan rests on the verdict: it is worked out with it.
    plan_with_double_agent_verdict(state, services_);
    return true;
  });
  // A file that changed while the check ran is checked once more.
  start_wanted_check();
  return repaint_if(taken);
}

void WindowController::move_size_ended(const Rect& window_rect) {
  cell_.with_state([&](UiState& state) { store_window_size(state, window_rect, services_); });
}

bool WindowController::hand_cursor() {
  return cell_.with_state([](UiState& state) { return state.hover != action::kNone; });
}

void WindowController::paint(Canvas& canvas, std::int32_t width, std::int32_t height) {
  CutList& cuts = cell_.cut_list();
  // The window reads no cut list; it holds only what the last paint shortened, so that the
  // lines a paint drops are not added up paint after paint while the window stays open.
  cuts.clear();
  cell_.with_state([&](UiState& state) { paint_ui(canvas, cuts, width, height, state); });
}

WindowReaction WindowController::run_action_and_repaint(ActionId id) {
  if (id == action::kNone) return WindowReaction::none;
  ui::run_action(cell_, window_, id, services_, shell_, jobs_);
  start_wanted_check();  // a link just made, or an install's plan, needs the files' verdict
  return WindowReaction::repaint;
}

void run_gui() {
  const UiServices services = default_ui_services();
  UiStateCell cell(ui_state_new(services));
  WindowController controller(cell, services);
  if (auto window = platform::Window::open(controller)) {
    controller.attach_window(window->handle());
    window->run_message_loop();
  }
  cell.with_state([](UiState& state) { free_fonts(state, platform::delete_gdi_font); });
}

}  // namespace bs::ui
