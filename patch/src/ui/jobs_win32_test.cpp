// Jobs for real under Wine: an install and REMOVE EVERYTHING started from the real window on a
// synthetic game, run on their worker thread and taken back through the window's message; and
// the same pair through the program's own helper run. Each leaves the game as it was, byte for
// byte.
#include "ui/jobs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "elevation/helper_run.h"
#include "platform/gdi_canvas.h"
#include "platform/window.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"
#include "ui/painter.h"
#include "ui/ui_fakes_test.h"
#include "ui/window_controller.h"

namespace bs::ui {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back (unset as empty,
// which every switch of the program reads as off).
class EnvSetting {
 public:
  EnvSetting(std::string name, std::string_view value)
      : name_(std::move(name)), old_(platform::get_env(name_).value_or("")) {
    platform::set_env(name_, value);
  }
  ~EnvSetting() { platform::set_env(name_, old_); }
  EnvSetting(const EnvSetting&) = delete;
  EnvSetting& operator=(const EnvSetting&) = delete;

 private:
  std::string name_;
  std::string old_;
};

// The program file as Windows names it: the build gives its Unix path.
fs::path program_path() {
  std::string path = BS_PROGRAM_EXE;
  if (path.starts_with("/")) {
    for (char& c : path) c = c == '/' ? '\\' : c;
    path = "Z:" + path;
  }
  return path_from_utf8(path);
}

class GameJobs : public testing::Test {
 protected:
  void SetUp() override {
    // With a DLL of the game's own, which the install replaces and the removal puts back.
    std::vector<testkit::GameFile> files = testkit::minimal_game_files();
    files.push_back({"System\\dsound.dll", testkit::bytes_of("the game's own dsound.dll")});
    root = testkit::make_game_folder(temp.path() / "Game Folder", files);
    before = testkit::snapshot_tree(root);
  }

  void expect_game_as_before() {
    const testkit::TreeSnapshot after = testkit::snapshot_tree(root);
    EXPECT_EQ(after, before) << testkit::snapshot_diff(before, after);
  }

  testkit::TempDir temp{"jobs-wine"};
  EnvSetting data_dir{"BRISCA_SPINDLE_DATA", path_to_utf8(temp.path() / "user")};
  EnvSetting no_forced_helper{"BRISCA_SPINDLE_FORCE_HELPER", ""};
  fs::path root;
  testkit::TreeSnapshot before;
};

// What a job says of the test game's own dsound.dll once the spindle stands in its place, with the
// removal named as the reply names it (`--uninstall`) or as the window's status line shows it.
std::string dsound_displaced(std::string_view removal) {
  return "While this version of the spindle is installed the game runs without System\\dsound.dll, since the "
         "spindle hands every call to Windows' own DLLs. The file it replaced waits in "
         "System\\BriscaSpindle\\backup; " + std::string(removal) + " puts it back.";
}

TEST_F(GameJobs, InstallAndRemoveEverythingFromTheWindow) {
  ui_test::FakeWorld world;
  world.status = InstallStatus{};
  world.games = {root};
  world.launcher.game = root;
  const UiServices services = world.services();
  UiStateCell cell(ui_state_new(services));
  WindowController controller(cell, services);
  auto window = platform::Window::open(controller);
  ASSERT_TRUE(window) << "no window: is a virtual X display set in DISPLAY?";
  controller.attach_window(window->handle());

  // Pumps the window's messages, as its loop does, until the job's result has been taken.
  const auto run_until_idle = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (cell.with_state([](UiState& s) { return s.busy; })) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      Sleep(5);
    }
    return true;
  };
  const auto status = [&] { return cell.with_state([](UiState& s) { return std::pair(s.status, s.status_kind); }); };

  controller.run_action_and_repaint(action::kInstall);
  controller.run_action_and_repaint(action::kInstallContinue);
  EXPECT_TRUE(cell.with_state([](UiState& s) { return s.busy; }));
  // The window keeps painting while the job runs.
  HWND hwnd = reinterpret_cast<HWND>(window->handle());
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
  ASSERT_TRUE(run_until_idle());
  // The test game has a dsound.dll of its own, whose place the spindle takes: the job says so.
  EXPECT_EQ(status(), std::pair(std::string("Brisca Spindle v2.01 is in the game: spindle and settings written "
                                            "(settings not applied yet), no content file is installed now. "
                                            + dsound_displaced("UNINSTALL")),
                                StatusKind::note));
  for (const char* file : {"System\\d3d9.dll", "System\\BriscaSpindle\\install.ini",
                           "System\\BriscaSpindle\\BriscaSpindle.ini", "System\\BriscaSpindle\\launcher.ini"}) {
    EXPECT_TRUE(fs::is_regular_file(testkit::game_path(root, file))) << file;
  }

  controller.run_action_and_repaint(action::kUninstall);
  controller.run_action_and_repaint(action::kRemoveEverything);
  ASSERT_TRUE(run_until_idle());
  const auto [text, kind] = status();
  EXPECT_EQ(kind, StatusKind::note);
  EXPECT_TRUE(text.starts_with("Uninstall: 3 spindle file(s) removed; ")) << text;
  expect_game_as_before();

  window.reset();
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
  cell.with_state([](UiState& s) { free_fonts(s, platform::delete_gdi_font); });
}

TEST_F(GameJobs, InstallAndRemoveEverythingThroughTheHelper) {
  EnvSetting forced_helper{"BRISCA_SPINDLE_FORCE_HELPER", "1"};
  EnvSetting no_prompt{"BRISCA_SPINDLE_NO_UAC", "1"};
  JobServices services = default_job_services();
  // This test program is not the program: the helper run starts the real one.
  services.run_elevated_helper = [](const std::vector<std::string>& args) {
    HelperEnvironment env = process_helper_environment();
    env.executable = program_path();
    return run_elevated_helper(args, env);
  };
  SettingValues settings = default_setting_values();
  settings[1] = 1600;  // Width

  const JobResult installed = run_job(JobRequest{root, Selection{}, settings, std::nullopt, Selection{}, {}}, JobMode::install, services);
  EXPECT_EQ(installed, JobResult("Brisca Spindle v2.01 is in the game: spindle and settings written "
                                 "(settings not applied yet). " + dsound_displaced("--uninstall")));
  EXPECT_FALSE(fs::exists(job_settings_folder(services.temp_folder, services.process_id)));
  // The settings went through the helper's folder into the game.
  EXPECT_NE(testkit::read_text(testkit::game_path(root, "System\\BriscaSpindle\\BriscaSpindle.ini")).find("Width=1600"),
            std::string::npos);

  const JobResult removed = run_job(JobRequest{root, Selection{}, settings, std::nullopt, Selection{}, {}}, JobMode::remove_everything, services);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_TRUE(removed->starts_with("Uninstall: 3 spindle file(s) removed; ")) << *removed;
  expect_game_as_before();
}

}  // namespace
}  // namespace bs::ui
