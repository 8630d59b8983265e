#pragma once
// The program's one top-level window: the class, the first size and place, the 70 ms timer, the
// message loop and the window procedure, which decodes each message and hands it to a
// WindowHandler. The handler decides (on UiState, outside this layer) what the message changes
// and whether the window repaints or ends. Every paint draws onto a GDI canvas over an off-screen
// bitmap of the client size, which is then copied to the window in one transfer.
//
// Where there is no window system (the native build) no window opens.

#include <cstdint>
#include <memory>

#include "ui/canvas.h"
#include "ui/geometry.h"
#include "ui/window_rules.h"

namespace bs::platform {

// What a message asks of the window after the handler took it.
enum class WindowReaction : std::uint8_t { none, repaint, destroy };

// The facts about the monitor the window opens on, for its first size and place.
struct MonitorFacts {
  ui::WorkArea work;
  std::int32_t dpi = 96;  // at least 96
  ui::FrameSize frame;    // what the frame of the window adds at that DPI
};

class WindowHandler {
 public:
  virtual ~WindowHandler() = default;

  // The outer rectangle the window opens with.
  virtual ui::WindowPlacement placement(const MonitorFacts& monitor) = 0;
  // The window is placed at that outer size and about to be shown; `animate` is the system's
  // client-area animation setting.
  virtual void opened(bool animate, std::int32_t width, std::int32_t height) = 0;

  virtual WindowReaction key_down(std::uint32_t virtual_key, bool shift) = 0;
  virtual WindowReaction mouse_move(std::int32_t x, std::int32_t y) = 0;
  virtual WindowReaction left_button_down(std::int32_t x, std::int32_t y) = 0;
  // The mouse wheel turned by `delta` (120 a notch, positive away from the user); the system
  // scrolls `lines_per_notch` lines a notch (kWheelPageScroll: a page).
  virtual WindowReaction mouse_wheel(std::int32_t delta, std::uint32_t lines_per_notch) = 0;
  virtual WindowReaction timer_tick() = 0;
  virtual WindowReaction activated(bool animate) = 0;
  // The user asked to close the window.
  virtual WindowReaction close_requested() = 0;
  // A job's worker thread posted that its result is ready.
  virtual WindowReaction job_finished() = 0;
  // The worker thread of a check of the Double Agent files posted that its result is ready.
  virtual WindowReaction double_agent_files_checked() = 0;
  // A move or resize ended with the window (neither maximised nor minimised) at this outer rectangle.
  virtual void move_size_ended(const ui::Rect& window_rect) = 0;
  // Whether the mouse over the client area shows the hand cursor (something clickable under it).
  virtual bool hand_cursor() = 0;
  // Paints the whole client area of width x height.
  virtual void paint(ui::Canvas& canvas, std::int32_t width, std::int32_t height) = 0;
};

// The message a job's worker thread posts to the window when its result is ready.
inline constexpr std::uint32_t kJobFinishedMessage = 0x8000 + 7;  // WM_APP + 7

// Posts kJobFinishedMessage to the window from any thread; nothing happens when the window is
// gone (or there is no window system).
void post_job_finished(std::uintptr_t window);

// The message the worker of a check of the Double Agent files posts when its result is ready.
inline constexpr std::uint32_t kDoubleAgentFilesCheckedMessage = 0x8000 + 8;  // WM_APP + 8

// Posts kDoubleAgentFilesCheckedMessage to the window from any thread, as post_job_finished.
void post_double_agent_files_checked(std::uintptr_t window);

// The system's wheel setting that scrolls a page a notch rather than lines (WHEEL_PAGESCROLL).
inline constexpr std::uint32_t kWheelPageScroll = 0xFFFFFFFF;

// The primary monitor as the window would open on it, asked without a window: its work area
// (SPI_GETWORKAREA), the system DPI (GetDpiForSystem, with the process made DPI aware first so
// that the answer is the real one; at least 96) and the frame at that DPI. Zeros and 96 where
// there is no window system.
MonitorFacts primary_monitor_facts();

// What the frame of the window (an overlapped window without menu or extended style) adds to
// the client area at a DPI; zeros where there is no window system.
ui::FrameSize window_frame_at_dpi(std::int32_t dpi);

// The window, open and shown. Destroying it closes the window when it still exists.
class Window {
 public:
  // Registers the class, creates the window, sizes and places it by the handler, starts the
  // timer and shows it. Nothing when the window cannot be made (or there is no window system).
  static std::unique_ptr<Window> open(WindowHandler& handler);

  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  // The HWND on Windows.
  std::uintptr_t handle() const { return handle_; }
  // Whether the window still exists (it is gone after WM_DESTROY).
  bool exists() const;

  // Runs the message loop of this thread until the window is destroyed and the loop ends.
  void run_message_loop();

 private:
  explicit Window(std::uintptr_t handle) : handle_(handle) {}
  std::uintptr_t handle_ = 0;
};

}  // namespace bs::platform
