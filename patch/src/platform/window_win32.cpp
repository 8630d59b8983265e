// The window: class, size and place, timer, message loop and window procedure.
#include "platform/window.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>

#include "platform/gdi_canvas.h"
#include "platform/wide.h"
#include "spindel/manifest.h"
#include "ui/maker.h"

namespace bs::platform {

namespace {

constexpr wchar_t kClassName[] = L"BriscaSpindleFenster";
constexpr UINT_PTR kTimerId = 1;
// At 70 ms a tick the handler's timer_tick runs at most about 14 times a second (1000 / 70); ticks
// that fall due while the thread is busy merge into one.
constexpr UINT kTimerMilliseconds = 70;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;

// The DPI functions of Windows 10 (1607 and later), looked up at run time so that the program
// still starts on older systems, where the system DPI and the plain frame rule serve instead.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
using GetDpiForSystemFn = UINT(WINAPI*)();

// Gives null when this Windows lacks the function, so each caller tests the result and takes its
// fallback. GetModuleHandleW adds no reference to the module, so there is nothing to free.
template <class Fn>
Fn user32_function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

// Per-monitor awareness: the window gets the monitor's real DPI and WM_DPICHANGED instead of
// being stretched blurrily by the system.
void become_dpi_aware() {
  // This has to run before the first window and the first DPI query, or the system may answer with
  // scaled values. A repeated call fails and leaves the setting as it is, so both open and
  // primary_monitor_facts can make it.
  if (const auto set_awareness = user32_function<SetProcessDpiAwarenessContextFn>("SetProcessDpiAwarenessContext")) {
    set_awareness(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  }
}

std::int32_t window_dpi(HWND window) {
  UINT dpi = 0;
  if (const auto get_dpi = user32_function<GetDpiForWindowFn>("GetDpiForWindow")) {
    dpi = get_dpi(window);
  } else if (HDC screen = GetDC(nullptr)) {
    dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
  }
  // Never below 96, the unscaled DPI, so a failed query that gives 0 counts as 100 % instead of
  // reaching the layout as zero.
  return static_cast<std::int32_t>(std::max<UINT>(dpi, 96));
}

// Lets Windows grow an empty client rectangle by the frame; what comes out is the frame alone. If
// the call makes it {-8, -31, 8, 8}, the frame is 16 wide and 39 high in total.
ui::FrameSize frame_size(std::int32_t dpi) {
  RECT rect{0, 0, 0, 0};
  if (const auto adjust = user32_function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi")) {
    adjust(&rect, kStyle, FALSE, kExStyle, static_cast<UINT>(dpi));
  } else {
    AdjustWindowRectEx(&rect, kStyle, FALSE, kExStyle);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

std::int32_t system_dpi() {
  UINT dpi = 0;
  if (const auto get_dpi = user32_function<GetDpiForSystemFn>("GetDpiForSystem")) {
    dpi = get_dpi();
  } else if (HDC screen = GetDC(nullptr)) {
    dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
  }
  return static_cast<std::int32_t>(std::max<UINT>(dpi, 96));
}

// The work area is in virtual screen coordinates, so its origin can be negative: a monitor from
// -1920 to 0 gives x = -1920 and a width of 1920. A default WorkArea comes back when the monitor
// cannot be asked.
ui::WorkArea work_area(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return {};
  const RECT& work = info.rcWork;
  return {work.left, work.top, work.right - work.left, work.bottom - work.top};
}

// wheel_scroll_lines passes the system's value on unchanged, so the handler's marker for scrolling
// by pages must be the same number.
static_assert(kWheelPageScroll == WHEEL_PAGESCROLL);

// The lines a notch of the mouse wheel scrolls, as the user set it; 3, Windows' default, when it
// cannot be asked.
std::uint32_t wheel_scroll_lines() {
  UINT lines = 3;
  if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) return 3;
  return lines;
}

// The system's client-area animation setting; on when it cannot be asked.
bool client_area_animation() {
  BOOL on = TRUE;
  if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0)) return true;
  return on != FALSE;
}

// Null until WM_NCCREATE has stored the pointer and again once WM_DESTROY has cleared it.
WindowHandler* handler_of(HWND window) {
  return reinterpret_cast<WindowHandler*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void repaint(HWND window) { InvalidateRect(window, nullptr, FALSE); }

// DestroyWindow runs WM_DESTROY before it returns, so after a destroy reaction the window no
// longer has a handler and must not be used.
void react(HWND window, WindowReaction reaction) {
  switch (reaction) {
    case WindowReaction::repaint:
      repaint(window);
      return;
    case WindowReaction::destroy:
      DestroyWindow(window);
      return;
    case WindowReaction::none:
      return;
  }
}

// Paints everything into a bitmap of the client size and copies it to the window at once, so
// that nothing flickers.
void paint(HWND window, WindowHandler& handler) {
  PAINTSTRUCT ps{};
  HDC target = BeginPaint(window, &ps);
  if (target == nullptr) return;
  RECT client{};
  GetClientRect(window, &client);
  // A minimised window has an empty client area; at least one pixel each way keeps zero sizes from
  // the bitmap and the handler.
  const int width = std::max<LONG>(client.right - client.left, 1);
  const int height = std::max<LONG>(client.bottom - client.top, 1);
  HDC memory = CreateCompatibleDC(target);
  // The bitmap is made to match the window's DC: a new memory DC holds a monochrome bitmap, and
  // one compatible with it would have no colours.
  HBITMAP bitmap = memory != nullptr ? CreateCompatibleBitmap(target, width, height) : nullptr;
  if (bitmap != nullptr) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    {
      GdiCanvas canvas(reinterpret_cast<std::uintptr_t>(memory));
      handler.paint(canvas, width, height);
    }
    BitBlt(target, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    // GDI does not delete a bitmap that is still selected, so the DC gets its old one back first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
  }
  if (memory != nullptr) DeleteDC(memory);
  EndPaint(window, &ps);
}

// The macros keep the sign: a coordinate of -5, packed as 0xFFFB, stays -5, where LOWORD would
// give 65531.
std::int32_t low_x(LPARAM lparam) { return GET_X_LPARAM(lparam); }
std::int32_t high_y(LPARAM lparam) { return GET_Y_LPARAM(lparam); }

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  WindowHandler* handler = handler_of(window);
  // Some messages come before WM_NCCREATE, WM_GETMINMAXINFO among them, and WM_NCDESTROY comes
  // after WM_DESTROY; without a handler they take the default path. WM_NCCREATE itself reaches the
  // default case below, whose result lets the creation go on.
  if (handler == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_DESTROY:
      KillTimer(window, kTimerId);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      // Ends run_message_loop, as GetMessageW returns 0 for the quit message.
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      // The class has no redraw styles, so without this only newly uncovered strips would be
      // painted after a resize, though the layout depends on the whole size.
      repaint(window);
      return 0;
    case WM_ACTIVATE:
      // The animation setting is read again on each activation, so a change made in the system
      // settings takes effect when the user comes back. The default procedure then gives the
      // window the keyboard focus.
      if (LOWORD(wparam) != WA_INACTIVE) react(window, handler->activated(client_area_animation()));
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_PAINT:
      paint(window, *handler);
      return 0;
    case WM_CLOSE:
      // Not passed on to DefWindowProcW, which would destroy the window at once; here the handler
      // decides.
      react(window, handler->close_requested());
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETCURSOR:
      // Only the client area gets the hand; over the frame the default procedure sets the sizing
      // arrows.
      if (LOWORD(lparam) == HTCLIENT && handler->hand_cursor()) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return 1;
      }
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_GETMINMAXINFO: {
      // The smallest client the layout is made for, with the frame at the window's DPI around it.
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      const ui::FrameSize frame = frame_size(window_dpi(window));
      info->ptMinTrackSize = {ui::kMinClientWidth + frame.width, ui::kMinClientHeight + frame.height};
      return 0;
    }
    case WM_KEYDOWN:
      react(window, handler->key_down(static_cast<std::uint32_t>(wparam), (GetKeyState(VK_SHIFT) & 0x8000) != 0));
      return 0;
    case WM_TIMER:
      react(window, handler->timer_tick());
      return 0;
    case WM_MOUSEMOVE:
      react(window, handler->mouse_move(low_x(lparam), high_y(lparam)));
      return 0;
    case WM_LBUTTONDOWN:
      react(window, handler->left_button_down(low_x(lparam), high_y(lparam)));
      return 0;
    case WM_MOUSEWHEEL:
      react(window, handler->mouse_wheel(GET_WHEEL_DELTA_WPARAM(wparam), wheel_scroll_lines()));
      return 0;
    case WM_EXITSIZEMOVE:
      // A maximised or minimised rectangle is not reported, so the handler only gets the edges of
      // the window in its normal state, in screen coordinates.
      if (!IsZoomed(window) && !IsIconic(window)) {
        RECT rect{};
        if (GetWindowRect(window, &rect)) handler->move_size_ended({rect.left, rect.top, rect.right, rect.bottom});
      }
      return 0;
    case WM_DPICHANGED:
      if (const auto* suggested = reinterpret_cast<const RECT*>(lparam)) {
        // Windows suggests a rectangle scaled for the new DPI; taking it keeps the window's
        // apparent size on the new monitor.
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      repaint(window);
      return 0;
    case kJobFinishedMessage:
      react(window, handler->job_finished());
      return 0;
    case kDoubleAgentFilesCheckedMessage:
      react(window, handler->double_agent_files_checked());
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

bool register_class(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = 0;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Never used for painting (WM_ERASEBKGND erases nothing); it only fills before the first paint.
  window_class.hbrBackground = CreateSolidBrush(RGB(0x06, 0x0A, 0x07));
  window_class.lpszClassName = kClassName;
  // A registered class owns its brush; after a failure it is still ours to delete. A class left
  // from an earlier open counts as success.
  if (RegisterClassExW(&window_class) != 0) return true;
  if (window_class.hbrBackground != nullptr) DeleteObject(window_class.hbrBackground);
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

// The window is created hidden at a provisional size, since its DPI and monitor are known only
// once it exists. The handler then chooses the place and is told of the opening before the first
// tick or paint. It is kept as a bare pointer and must outlive the window.
std::unique_ptr<Window> Window::open(WindowHandler& handler) {
  become_dpi_aware();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!register_class(instance)) return nullptr;
  const std::wstring title = to_wide(std::string(ui::kProgramName) + " v" + std::string(kToolVersion));
  HWND window = CreateWindowExW(kExStyle, kClassName, title.c_str(), kStyle, CW_USEDEFAULT, 0, 640, 480, nullptr,
                                nullptr, instance, &handler);
  if (window == nullptr) return nullptr;
  // From here the Window owns the handle, so an exception further down still destroys it.
  std::unique_ptr<Window> opened(new Window(reinterpret_cast<std::uintptr_t>(window)));

  const std::int32_t dpi = window_dpi(window);
  const ui::WindowPlacement place = handler.placement({work_area(window), dpi, frame_size(dpi)});
  SetWindowPos(window, nullptr, place.x, place.y, place.width, place.height, SWP_NOZORDER | SWP_NOACTIVATE);
  handler.opened(client_area_animation(), place.width, place.height);

  SetTimer(window, kTimerId, kTimerMilliseconds, nullptr);
  ShowWindow(window, SW_SHOW);
  // Paints at once, without waiting for the message loop to start.
  UpdateWindow(window);
  return opened;
}

// Answers without a window, so it uses the system DPI and the primary monitor's work area, which
// keeps its default value if the query fails.
MonitorFacts primary_monitor_facts() {
  become_dpi_aware();
  MonitorFacts facts;
  RECT work{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    facts.work = {work.left, work.top, work.right - work.left, work.bottom - work.top};
  }
  facts.dpi = system_dpi();
  facts.frame = frame_size(facts.dpi);
  return facts;
}

ui::FrameSize window_frame_at_dpi(std::int32_t dpi) { return frame_size(dpi); }

Window::~Window() {
  // The window may already be gone through a destroy reaction. DestroyWindow works only on the
  // thread that created the window, so the Window must be deleted there.
  if (exists()) DestroyWindow(reinterpret_cast<HWND>(handle_));
}

bool Window::exists() const { return IsWindow(reinterpret_cast<HWND>(handle_)) != FALSE; }

// Posting only queues the message and returns, so another thread can call this and the handler
// still runs on the window's own thread.
void post_job_finished(std::uintptr_t window) {
  PostMessageW(reinterpret_cast<HWND>(window), kJobFinishedMessage, 0, 0);
}

void post_double_agent_files_checked(std::uintptr_t window) {
  PostMessageW(reinterpret_cast<HWND>(window), kDoubleAgentFilesCheckedMessage, 0, 0);
}

void Window::run_message_loop() {
  MSG message{};
  // The comparison with 0 also ends the loop on -1, which GetMessageW returns for an error.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace bs::platform
