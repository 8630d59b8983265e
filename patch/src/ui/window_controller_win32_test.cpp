// The real window under Wine on a virtual X display: it opens, takes sent keys and mouse
// messages, repaints, stores its size, closes, and leaves no GDI object behind its paints.
#include "ui/window_controller.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi_canvas.h"
#include "ui/colours.h"
#include "ui/painter.h"
#include "ui/ui_fakes_test.h"

namespace bs::ui {
namespace {

// The live GDI objects of this process. Windows counts them itself. Wine answers
// GetGuiResources with 0 and ERROR_CALL_NOT_IMPLEMENTED; there the low 16 bits of a handle
// alone name its entry in the process's GDI table, so the live objects are the entries that
// GetObjectType recognises.
std::uint32_t gdi_object_count() {
  SetLastError(0);
  const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  if (counted != 0 || GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return counted;
  std::uint32_t live = 0;
  for (ULONG_PTR index = 1; index <= 0xFFFF; ++index) {
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++live;
  }
  return live;
}

LPARAM point(std::int32_t x, std::int32_t y) { return MAKELPARAM(x, y); }

Colour colour_at(HDC dc, std::int32_t x, std::int32_t y) {
  const COLORREF c = GetPixel(dc, x, y);
  return (Colour{GetRValue(c)} << 16) | (Colour{GetGValue(c)} << 8) | GetBValue(c);
}

class OpenWindow : public testing::Test {
 protected:
  void SetUp() override {
    world.status = InstallStatus{};
    world.games = {"C:\\Games\\SCCT"};
    world.launcher.game = "C:\\Games\\SCCT";
    world.launcher.window_size = WindowSize{900, 820};
    services = world.services();
    adjust(services);
    cell = std::make_unique<UiStateCell>(ui_state_new(services));
    // The fake shell opens no browser, game or dialog when a test runs one of those actions.
    controller = std::make_unique<WindowController>(*cell, services, default_job_launcher(), shell.services());
    window = platform::Window::open(*controller);
    ASSERT_TRUE(window) << "no window: is a virtual X display set in DISPLAY?";
    controller->attach_window(window->handle());
    hwnd = reinterpret_cast<HWND>(window->handle());
  }

  void TearDown() override {
    window.reset();
    // The window's end posted WM_QUIT; it must not reach the next test's window.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    if (cell) cell->with_state([](UiState& state) { free_fonts(state, platform::delete_gdi_font); });
  }

  // What a fixture changes in the services before the window opens.
  virtual void adjust(UiServices&) {}

  template <class F>
  decltype(auto) state(F&& f) {
    return cell->with_state(std::forward<F>(f));
  }

  // Dispatches this thread's messages, as the window's loop would, until `done` holds or ten
  // seconds have passed; gives whether it held.
  template <class F>
  bool pump_until(F&& done) {
    const DWORD until = GetTickCount() + 10000;
    while (!done()) {
      if (static_cast<LONG>(GetTickCount() - until) >= 0) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    return true;
  }

  std::vector<ActionId> region_ids() {
    return state([](UiState& s) {
      std::vector<ActionId> ids;
      for (const HitRegion& r : s.regions) ids.push_back(r.id);
      return ids;
    });
  }

  void click(ActionId id) {
    const std::optional<Rect> r = region(id);
    ASSERT_TRUE(r) << "no region " << id;
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, point((r->left + r->right) / 2, (r->top + r->bottom) / 2));
  }

  bool repaint_pending() { return GetUpdateRect(hwnd, nullptr, FALSE) != FALSE; }

  std::optional<Rect> region(ActionId id) {
    return state([&](UiState& s) -> std::optional<Rect> {
      for (const HitRegion& r : s.regions) {
        if (r.id == id) return r.rect;
      }
      return std::nullopt;
    });
  }

  ui_test::FakeWorld world;
  ui_test::FakeShell shell;
  UiServices services;
  std::unique_ptr<UiStateCell> cell;
  std::unique_ptr<WindowController> controller;
  std::unique_ptr<platform::Window> window;
  HWND hwnd = nullptr;
};

TEST_F(OpenWindow, OpensAtTheStoredSizeTitledAndPainted) {
  wchar_t text[64] = {};
  GetClassNameW(hwnd, text, 64);
  EXPECT_STREQ(text, L"BriscaSpindleFenster");
  GetWindowTextW(hwnd, text, 64);
  EXPECT_STREQ(text, L"Brisca Spindle v2.01");
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);

  RECT outer{};
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ(outer.right - outer.left, 900);
  EXPECT_EQ(outer.bottom - outer.top, 820);
  EXPECT_EQ(state([](UiState& s) { return s.window_size; }), (WindowSize{900, 820}));

  // The first paint happened when the window was shown: the frame's eleven regions are there,
  // and the START page's BROWSE and SELECT.
  EXPECT_FALSE(repaint_pending());
  EXPECT_EQ(state([](UiState& s) { return s.regions.size(); }), 13u);
  EXPECT_NE(state([](UiState& s) { return s.font_normal; }), 0u);

  EXPECT_EQ(SendMessageW(hwnd, WM_ERASEBKGND, 0, 0), 1);

  // The window cannot be made smaller than the smallest client the layout is made for.
  MINMAXINFO limits{};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_EQ(limits.ptMinTrackSize.x, 660 + (frame.right - frame.left));
  EXPECT_EQ(limits.ptMinTrackSize.y, 600 + (frame.bottom - frame.top));
  SetWindowPos(hwnd, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 660);
  EXPECT_EQ(client.bottom, 600);
}

TEST_F(OpenWindow, KeysAndTheMouseBecomeActionsAndRepaints) {
  SendMessageW(hwnd, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(state([](UiState& s) { return s.focus; }), (UiFocus{0, 903}));
  EXPECT_TRUE(repaint_pending());
  UpdateWindow(hwnd);
  EXPECT_FALSE(repaint_pending());

  // The ring is on the window: 2 pixels around the WEBSITE button, in amber.
  const Rect website = *region(903);
  RECT client{};
  GetClientRect(hwnd, &client);
  const std::int32_t grow = design_px(2, ui_unit(client.right, client.bottom));
  HDC dc = GetDC(hwnd);
  EXPECT_EQ(colour_at(dc, website.left - grow, website.top + 5), colour::kAmber);
  ReleaseDC(hwnd, dc);

  SendMessageW(hwnd, WM_KEYDOWN, 0x41, 0);  // a key without a meaning
  EXPECT_FALSE(repaint_pending());

  const Rect sam = *region(953);
  const std::int32_t x = (sam.left + sam.right) / 2;
  const std::int32_t y = (sam.top + sam.bottom) / 2;
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, point(x, y));
  EXPECT_EQ(state([](UiState& s) { return s.hover; }), 953u);
  EXPECT_TRUE(repaint_pending());
  EXPECT_EQ(SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 1);

  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, point(x, y));
  EXPECT_EQ(state([](UiState& s) { return s.tab; }), 3u);
  EXPECT_FALSE(state([](UiState& s) { return s.focus; }));
  UpdateWindow(hwnd);

  // A choice of the SAM page is clicked like any region, and its line is filled as selected.
  const Rect high_detail = *region(401);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON,
               point((high_detail.left + high_detail.right) / 2, (high_detail.top + high_detail.bottom) / 2));
  EXPECT_EQ(state([](UiState& s) { return s.selection[kRowSam]; }), kWeaponHighDetail);
  UpdateWindow(hwnd);
  dc = GetDC(hwnd);
  EXPECT_EQ(colour_at(dc, high_detail.left + 1, high_detail.top + 1), colour::kFillSelected);
  ReleaseDC(hwnd, dc);

  // Enter on a focused tab runs it; Escape drops the focus.
  for (int i = 0; i < 5; ++i) SendMessageW(hwnd, WM_KEYDOWN, VK_TAB, 0);  // 903, 904, 907, 950, 951
  EXPECT_EQ(state([](UiState& s) { return s.focus->id; }), 951u);
  SendMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(state([](UiState& s) { return s.tab; }), 1u);
  SendMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(state([](UiState& s) { return s.focus; }));

  // Moving into empty space (the footer's row, below every page): nothing hovered, the arrow cursor.
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, point(client.right / 2, client.bottom - 2));
  EXPECT_EQ(state([](UiState& s) { return s.hover; }), 0u);
}

TEST_F(OpenWindow, WebsiteAndBrowseGoToTheShellOwnedByTheWindow) {
  click(903);
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.opened[0].window, reinterpret_cast<std::uintptr_t>(hwnd));
  EXPECT_EQ(shell.opened[0].target, "https://oakvane.example");

  // The window keeps painting and ticking while the dialog's own loop runs.
  world.games.push_back("C:\\Games\\Other");
  shell.picked = "C:\\Games\\Other";
  std::uint32_t ticks_during_dialog = 0;
  shell.during_dialog = [&] {
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    SendMessageW(hwnd, WM_TIMER, 1, 0);
    ticks_during_dialog = state([](UiState& s) { return s.frame_counter; });
  };
  UpdateWindow(hwnd);
  const std::uint32_t ticks_before = state([](UiState& s) { return s.frame_counter; });
  click(906);
  ASSERT_EQ(shell.dialogs.size(), 1u);
  EXPECT_EQ(shell.dialogs[0].window, reinterpret_cast<std::uintptr_t>(hwnd));
  EXPECT_EQ(ticks_during_dialog, ticks_before + 1);
  EXPECT_EQ(state([](UiState& s) { return s.game_folder; }), std::filesystem::path("C:\\Games\\Other"));
  EXPECT_EQ(state([](UiState& s) { return s.status; }), "Game folder selected.");
  EXPECT_TRUE(repaint_pending());
}

TEST_F(OpenWindow, TheInstallOverlayTakesOnlyItsButtons) {
  const Rect sam_tab = *region(953);
  click(900);
  UpdateWindow(hwnd);
  EXPECT_TRUE(state([](UiState& s) { return s.install_overlay; }));
  EXPECT_EQ(state([](UiState& s) {
              std::vector<ActionId> ids;
              for (const HitRegion& r : s.regions) ids.push_back(r.id);
              return ids;
            }),
            (std::vector<ActionId>{930, 931}));
  // Its amber frame is on the window, and a click where a tab was does nothing.
  const Rect cancel = *region(931);
  HDC dc = GetDC(hwnd);
  EXPECT_EQ(colour_at(dc, cancel.right + design_px(18, state([](UiState& s) { return s.font_unit; })) - 1,
                      cancel.top),
            colour::kAmber);
  ReleaseDC(hwnd, dc);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, point(sam_tab.left + 2, sam_tab.top + 2));
  EXPECT_EQ(state([](UiState& s) { return s.tab; }), 0u);
  click(931);
  EXPECT_FALSE(state([](UiState& s) { return s.install_overlay; }));
}

// The wheel scrolls the message view by the lines a notch the system is set to, down when it
// turns towards the user, and stops at the view's ends.
TEST_F(OpenWindow, TheMouseWheelScrollsTheMessageView) {
  std::string long_result;
  for (int i = 1; i <= 80; ++i) long_result += "Sentence " + std::to_string(i) + " of a long result. ";
  state([&](UiState& s) { set_status(s, long_result, StatusKind::note); });
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
  click(action::kShowMessage);
  UpdateWindow(hwnd);
  ASSERT_TRUE(state([](UiState& s) { return s.message_view; }));
  UINT lines = 0;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
  ASSERT_GT(lines, 0u);
  ASSERT_LT(lines, 80u);
  const LPARAM at = 0;  // where the mouse is (in screen coordinates) does not matter

  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), at);
  EXPECT_EQ(state([](UiState& s) { return s.message_scroll; }), lines);
  EXPECT_TRUE(repaint_pending());
  UpdateWindow(hwnd);
  // Half a notch does nothing yet; the second half completes it.
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(WHEEL_DELTA / 2)), at);
  EXPECT_EQ(state([](UiState& s) { return s.message_scroll; }), lines);
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(WHEEL_DELTA / 2)), at);
  EXPECT_EQ(state([](UiState& s) { return s.message_scroll; }), 0u);
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(WHEEL_DELTA)), at);
  EXPECT_EQ(state([](UiState& s) { return s.message_scroll; }), 0u) << "it stops at the top";
  // Far down it stops at the last page when the view paints.
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-20 * WHEEL_DELTA)), at);
  UpdateWindow(hwnd);
  const std::size_t last = state([](UiState& s) { return s.message_scroll; });
  EXPECT_GT(last, 0u);
  EXPECT_LT(last, 20u * lines);
  EXPECT_TRUE(region(action::kMessageUp));

  // With the view closed the wheel changes nothing.
  click(action::kMessageClose);
  UpdateWindow(hwnd);
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), at);
  EXPECT_FALSE(repaint_pending());
}

// A linked Double Agent whose files take long to read: the window opens and paints at once, the
// check runs on a thread of its own, INSTALL opens its overlay without CONTINUE meanwhile, and the
// check's message fills the plan in.
class OpenWindowWithDoubleAgent : public OpenWindow {
 protected:
  void SetUp() override {
    world.launcher.double_agent_exe = "C:\\DA\\SplinterCell4.exe";
    world.stored_selection["C:\\Games\\SCCT"][kRowKnife] = kWeaponDoubleAgent;
    OpenWindow::SetUp();
  }

  void TearDown() override {
    release();  // a worker still waiting ends
    OpenWindow::TearDown();
  }

  void adjust(UiServices& s) override {
    s.find_double_agent_files = [gate = gate_opened](const std::filesystem::path&) {
      gate.wait();
      return DoubleAgentFiles{DaFileState::found, DaFileState::missing, "C:\\DA\\Common.lin", "", {}};
    };
  }

  void release() {
    if (!released_) gate.set_value();
    released_ = true;
  }

  std::promise<void> gate;
  std::shared_future<void> gate_opened = gate.get_future().share();
  bool released_ = false;
};

TEST_F(OpenWindowWithDoubleAgent, TheFilesAreCheckedOffTheWindowsThread) {
  // The first frame is painted while the check waits on its own thread.
  EXPECT_FALSE(repaint_pending());
  EXPECT_TRUE(state([](UiState& s) { return double_agent_files_checking(s); }));
  SendMessageW(hwnd, WM_TIMER, 1, 0);
  EXPECT_EQ(state([](UiState& s) { return s.frame_counter; }), 1u);

  click(action::kInstall);
  UpdateWindow(hwnd);
  EXPECT_EQ(region_ids(), (std::vector<ActionId>{action::kInstallCancel}));
  SendMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);  // CONTINUE's key waits too
  EXPECT_TRUE(state([](UiState& s) { return s.install_overlay && !s.busy; }));

  release();
  ASSERT_TRUE(pump_until([&] { return !state([](UiState& s) { return double_agent_files_checking(s); }); }))
      << "the check's message did not come";
  EXPECT_EQ(state([](UiState& s) { return s.double_agent_files.common_tex_lin; }), DaFileState::missing);
  UpdateWindow(hwnd);  // the message asked for a repaint, which the loop may have done already
  EXPECT_EQ(region_ids(), (std::vector<ActionId>{action::kInstallContinue, action::kInstallCancel}));
}

TEST_F(OpenWindow, TimerTicksRepaintOnlyWhileAnimatingOrBusy) {
  UpdateWindow(hwnd);
  state([](UiState& s) { s.animate = false; s.frame_counter = 0; });
  SendMessageW(hwnd, WM_TIMER, 1, 0);
  EXPECT_EQ(state([](UiState& s) { return s.frame_counter; }), 1u);
  EXPECT_FALSE(repaint_pending());
  state([](UiState& s) { s.busy = true; });
  SendMessageW(hwnd, WM_TIMER, 1, 0);
  EXPECT_TRUE(repaint_pending());
  UpdateWindow(hwnd);
  state([](UiState& s) { s.busy = false; s.animate = true; });
  SendMessageW(hwnd, WM_TIMER, 1, 0);
  EXPECT_TRUE(repaint_pending());
  EXPECT_EQ(state([](UiState& s) { return s.frame_counter; }), 3u);
}

TEST_F(OpenWindow, StoresItsSizeWhenAMoveOrResizeEndsUnlessMaximised) {
  SetWindowPos(hwnd, nullptr, 10, 10, 1000, 700, SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
  ASSERT_EQ(world.launcher_saves.size(), 1u);
  EXPECT_EQ(world.launcher_saves[0].window_size, (WindowSize{1000, 700}));
  EXPECT_EQ(state([](UiState& s) { return s.window_size; }), (WindowSize{1000, 700}));

  ShowWindow(hwnd, SW_MAXIMIZE);
  SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
  EXPECT_EQ(world.launcher_saves.size(), 1u);
  ShowWindow(hwnd, SW_RESTORE);
}

TEST_F(OpenWindow, ClosingWaitsForARunningJob) {
  state([](UiState& s) { s.busy = true; });
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(window->exists());
  EXPECT_TRUE(state([](UiState& s) { return s.close_requested; }));
  UpdateWindow(hwnd);

  state([](UiState& s) { s.busy = false; });
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(window->exists());
  window->run_message_loop();  // ends on the WM_QUIT the window's end posted
}

TEST_F(OpenWindow, PaintsLeaveNoGdiObjectBehind) {
  const auto paint_at = [&](std::int32_t client_width, std::int32_t client_height) {
    RECT outer{0, 0, client_width, client_height};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  };
  state([](UiState& s) {
    s.animate = true;
    s.hover = 952;
    s.install_status->installed_version = "2.01";
    set_status(s, "A status line long enough to be wrapped and shortened at the window's width, more than once. "
                  "A status line long enough to be wrapped and shortened at the window's width, more than once.",
               StatusKind::hint);
  });
  for (int i = 0; i < 5; ++i) paint_at(880, 800);  // the first paints make what lives on (fonts, pictures)
  const std::uint32_t before = gdi_object_count();
  std::set<std::int32_t> units;
  for (int i = 0; i < 100; ++i) {
    // Every tenth paint changes the size, and with it the unit, so the fonts are made anew.
    paint_at(i / 10 % 2 == 0 ? 880 : 1100, i / 10 % 2 == 0 ? 800 : 1000);
    SendMessageW(hwnd, WM_TIMER, 1, 0);
    units.insert(state([](UiState& s) { return s.font_unit; }));
  }
  paint_at(880, 800);
  EXPECT_EQ(units, (std::set<std::int32_t>{96, 120}));
  EXPECT_EQ(gdi_object_count(), before);
  EXPECT_GT(before, 0u);

  // Off-screen paints give their bitmap and DC back too.
  for (int i = 0; i < 20; ++i) {
    const auto section = platform::paint_offscreen(880, 800, [&](Canvas& canvas) {
      state([&](UiState& s) { paint_ui(canvas, cell->cut_list(), 880, 800, s); });
    });
    ASSERT_TRUE(section);
  }
  EXPECT_EQ(gdi_object_count(), before);
}

TEST(WindowOffscreen, PaintsTheFrameWithGdi) {
  ui_test::FakeWorld world;
  const UiServices services = world.services();
  UiState state = ui_state_new(services);
  state.focus = UiFocus{3, 950};
  CutList cuts;
  const auto section = platform::paint_offscreen(880, 800, [&](Canvas& canvas) {
    paint_ui(canvas, cuts, 880, 800, state);
  });
  ASSERT_TRUE(section);
  const auto at = [&](std::int32_t x, std::int32_t y) {
    const auto bits = section->bits();
    const std::size_t i = (static_cast<std::size_t>(y) * 880 + x) * 4;
    return (Colour{bits[i + 2]} << 16) | (Colour{bits[i + 1]} << 8) | bits[i];
  };
  // The page area: background with a scanline on every third row.
  EXPECT_EQ(at(440, 300), colour::kScanline);
  EXPECT_EQ(at(440, 301), colour::kBackground);
  EXPECT_EQ(at(440, 302), colour::kBackground);
  // The selected START tab's outline and fill, and the focus ring 2 pixels around it.
  const Rect start = state.regions[3].rect;
  EXPECT_EQ(at(start.left, start.top), colour::kAmber);
  EXPECT_EQ(at(start.left + 3, start.top + 2), colour::kFillSelected);
  EXPECT_EQ(at(start.left - 2, start.top + 5), colour::kAmber);
  EXPECT_EQ(state.font_unit, 96);
  free_fonts(state, platform::delete_gdi_font);
}

}  // namespace
}  // namespace bs::ui
