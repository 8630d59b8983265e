// How long the window takes to paint itself: the real window, resized to each client size and
// repainted through WM_PAINT (off-screen bitmap, the painter on the GDI canvas, one copy to the
// window) for every tab. A plain timing loop for a run by hand under Wine on a virtual display
// (scripts/with-xvfb.sh <prefix> bs_paint_timing.exe) or on Windows. The window repaints every
// 70 ms while it animates; the goal is under 10 ms a paint at 1920 x 1040.
// Usage: bs_paint_timing [paints per case]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gdi_canvas.h"
#include "platform/window.h"
#include "ui/item_tables.h"
#include "ui/painter.h"
#include "ui/window_controller.h"

namespace {

using namespace bs;

InstallStatus installed_status() {
  InstallStatus status;
  status.installed_version = "2.01";
  return status;
}

// A window with a game whose spindle is installed, a status line and the scroller running.
ui::UiState sample_state() {
  ui::UiState state;
  state.game_folder = "C:\\Games\\SCCT";
  state.install_status = installed_status();
  state.animate = true;
  state.hover = ui::tab_id(2);
  ui::set_status(state, "Installed. The game starts with the spindle from now on.", ui::StatusKind::note);
  return state;
}

// Sizes the window so that its client area is width x height; false when the system keeps it smaller.
bool set_client_size(HWND window, std::int32_t width, std::int32_t height) {
  RECT outer{0, 0, width, height};
  AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
  SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  GetClientRect(window, &client);
  return client.right == width && client.bottom == height;
}

}  // namespace

int main(int argc, char** argv) {
  const int paints = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  ui::UiStateCell cell(sample_state());
  // Activation gathers the install status again; painting and timer ticks reach for nothing else.
  ui::UiServices services;
  services.gather_install_status = [](const std::filesystem::path&) -> std::expected<InstallStatus, std::string> {
    return installed_status();
  };
  ui::WindowController controller(cell, services);
  const auto window = platform::Window::open(controller);
  if (!window) {
    std::fprintf(stderr, "the window does not open (no display?)\n");
    return 1;
  }
  const auto hwnd = reinterpret_cast<HWND>(window->handle());
  const struct {
    std::int32_t width;
    std::int32_t height;
  } sizes[] = {{880, 800}, {1920, 1040}, {3840, 2088}};
  for (const auto& size : sizes) {
    if (!set_client_size(hwnd, size.width, size.height)) {
      std::fprintf(stderr, "the screen is too small for a client of %d x %d\n", size.width, size.height);
      return 1;
    }
    for (std::size_t tab = 0; tab < ui::kTabCount; ++tab) {
      cell.with_state([&](ui::UiState& state) { state.tab = tab; });
      RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);  // fonts made for this size
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < paints; ++i) {
        controller.timer_tick();  // the scroller moves, as while animating
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      }
      GdiFlush();
      const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
      std::printf("%4d x %4d  %-15s %7.2f ms per paint\n", size.width, size.height,
                  std::string(ui::tab_defs()[tab].name).c_str(), elapsed.count() / paints);
    }
  }
  cell.with_state([](ui::UiState& state) { ui::free_fonts(state, platform::delete_gdi_font); });
  return 0;
}
