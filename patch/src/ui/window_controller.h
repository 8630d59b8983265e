#pragma once
// What the window's messages do to the window thread's UiState: the handler behind the
// platform's window. Each message takes the state for its own duration through the cell and
// answers whether the window repaints or ends; painting goes to the painter.

#include <cstdint>
#include <utility>

#include "platform/window.h"
#include "ui/action_effects.h"
#include "ui/da_files_check.h"
#include "ui/job_thread.h"
#include "ui/state_cell.h"
#include "ui/ui_services.h"

namespace bs::ui {

class WindowController final : public platform::WindowHandler {
 public:
  WindowController(UiStateCell& cell, const UiServices& services, JobLauncher jobs = default_job_launcher(),
                   ShellServices shell = default_shell_services(),
                   DaFilesCheckLauncher checks = default_da_files_check_launcher())
      : cell_(cell),
        services_(services),
        jobs_(std::move(jobs)),
        shell_(std::move(shell)),
        checks_(std::move(checks)) {}

  // The window whose messages the workers of jobs and checks post; set once the window is open,
  // when the check of the Double Agent files that the state wants from the start begins.
  void attach_window(std::uintptr_t window);

  WindowPlacement placement(const platform::MonitorFacts& monitor) override;
  void opened(bool animate, std::int32_t width, std::int32_t height) override;
  platform::WindowReaction key_down(std::uint32_t virtual_key, bool shift) override;
  platform::WindowReaction mouse_move(std::int32_t x, std::int32_t y) override;
  platform::WindowReaction left_button_down(std::int32_t x, std::int32_t y) override;
  platform::WindowReaction mouse_wheel(std::int32_t delta, std::uint32_t lines_per_notch) override;
  platform::WindowReaction timer_tick() override;
  platform::WindowReaction activated(bool animate) override;
  platform::WindowReaction close_requested() override;
  platform::WindowReaction job_finished() override;
  platform::WindowReaction double_agent_files_checked() override;
  void move_size_ended(const Rect& window_rect) override;
  bool hand_cursor() override;
  void paint(Canvas& canvas, std::int32_t width, std::int32_t height) override;

  // Runs an action from a click or a key with this window as the owner of what it opens (see
  // `run_action` of action_effects.h), then repaints.
  platform::WindowReaction run_action_and_repaint(ActionId id);

 private:
  UiStateCell& cell_;
  const UiServices& services_;
  JobLauncher jobs_;
  // Starts the check of the Double Agent files that the state wants, once there is a window to
  // tell when it is done; the files are never read on the window's thread.
  void start_wanted_check();

  ShellServices shell_;
  DaFilesCheckLauncher checks_;
  std::uintptr_t window_ = 0;
};

// Opens the window with the state built for it and runs it until it is closed; returns at once
// when the window cannot be made. The painter's fonts are deleted at the end.
void run_gui();

}  // namespace bs::ui
