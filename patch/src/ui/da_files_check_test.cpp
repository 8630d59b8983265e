#include "ui/da_files_check.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <future>
#include <new>
#include <utility>
#include <system_error>
#include <vector>

#include "ui/action_effects.h"
#include "ui/job_plan.h"
#include "ui/job_thread.h"
#include "ui/ui_fakes_test.h"
#include "ui/ui_state.h"
#include "ui/window_controller.h"

namespace bs::ui {
namespace {

namespace fs = std::filesystem;

constexpr std::uintptr_t kCheckWindow = 0x7001;

// A launcher that keeps the bodies it is asked to start, for the test to run on its own thread,
// and notes the windows told.
struct HeldChecks {
  std::vector<std::function<void()>> bodies;
  std::vector<std::uintptr_t> told;
  bool refuse = false;  // the system starts no thread

  DaFilesCheckLauncher launcher() {
    DaFilesCheckLauncher l;
    l.start_thread = [this](std::function<void()> body) {
      if (refuse) return std::make_error_code(std::errc::resource_unavailable_try_again);
      bodies.push_back(std::move(body));
      return std::error_code();
    };
    l.notify = [this](std::uintptr_t window) { told.push_back(window); };
    return l;
  }
};

const DoubleAgentFiles kOnlyCommon{DaFileState::found, DaFileState::missing, "/da/Common.lin", "", {}};

struct FilesCheck : testing::Test {
  ui_test::FakeWorld world;
  HeldChecks checks;
  UiServices services;
  UiState state;

  void SetUp() override {
    world.games = {"/games/scct"};
    world.launcher.game = "/games/scct";
    world.launcher.double_agent_exe = fs::path("/da/SplinterCell4.exe");
    world.da_files = kOnlyCommon;
    services = world.services();
    state = ui_state_new(services);
  }

  void start() { start_double_agent_files_check(state, kCheckWindow, checks.launcher(), services); }
};

// The start wants a check and reads nothing; the window starts it once on its own thread, and
// its result arrives with the window's message.
TEST_F(FilesCheck, RunsOnItsOwnThreadAndArrivesWithTheWindowsMessage) {
  ASSERT_TRUE(double_agent_files_checking(state));
  EXPECT_EQ(state.double_agent_files, both_double_agent_files_found()) << "nothing counts as missing yet";
  start();
  start();
  ASSERT_EQ(checks.bodies.size(), 1u) << "one check at a time";
  EXPECT_TRUE(world.da_file_lookups.empty());
  EXPECT_FALSE(take_double_agent_files_check(state)) << "an early message takes nothing";
  EXPECT_TRUE(double_agent_files_checking(state));

  checks.bodies[0]();
  EXPECT_EQ(checks.told, std::vector<std::uintptr_t>{kCheckWindow});
  EXPECT_TRUE(take_double_agent_files_check(state));
  EXPECT_FALSE(double_agent_files_checking(state));
  EXPECT_EQ(state.double_agent_files, kOnlyCommon);
  EXPECT_FALSE(take_double_agent_files_check(state)) << "a second message finds nothing";

  // Unchanged files want no check; changed ones do, and the old verdict stands meanwhile.
  ask_double_agent_files_check(state, services);
  EXPECT_FALSE(double_agent_files_checking(state));
  world.da_files_size = 5;
  world.da_files = both_double_agent_files_found();
  ask_double_agent_files_check(state, services);
  EXPECT_TRUE(double_agent_files_checking(state));
  EXPECT_EQ(state.double_agent_files, kOnlyCommon);
}

// A result for a program that is no longer linked is dropped; a file that changed while the check
// ran is checked once more.
TEST_F(FilesCheck, ResultsThatCameTooLateAreDroppedOrCheckedAgain) {
  start();
  state.double_agent.reset();  // the link was dropped (a removal of everything)
  ask_double_agent_files_check(state, services);
  checks.bodies.back()();
  EXPECT_TRUE(take_double_agent_files_check(state));
  EXPECT_EQ(state.double_agent_files, DoubleAgentFiles{});

  state = ui_state_new(services);
  start();
  state.launcher.double_agent_exe = fs::path("/other/SplinterCell4.exe");  // another program linked
  ask_double_agent_files_check(state, services);
  checks.bodies.back()();
  take_double_agent_files_check(state);
  EXPECT_EQ(state.double_agent_files, both_double_agent_files_found()) << "the first program's verdict is not taken";
  EXPECT_TRUE(double_agent_files_checking(state)) << "the new program's check is wanted";
  start();
  checks.bodies.back()();
  take_double_agent_files_check(state);
  EXPECT_EQ(world.da_file_lookups.back(), fs::path("/other/SplinterCell4.exe"));
  EXPECT_EQ(state.double_agent_files, kOnlyCommon);

  world.da_files_size = 9;
  ask_double_agent_files_check(state, services);
  start();
  world.da_files_size = 10;  // changed again while it runs
  ask_double_agent_files_check(state, services);
  checks.bodies.back()();
  take_double_agent_files_check(state);
  EXPECT_TRUE(double_agent_files_checking(state));
  const std::size_t started = checks.bodies.size();
  start();
  EXPECT_EQ(checks.bodies.size(), started + 1);
}

// A check that fails in itself still ends: a file at its place is one that cannot be read. A
// thread that cannot start leaves the check wanted for the next occasion.
TEST_F(FilesCheck, FailuresEndTheCheckWithAVerdict) {
  world.da_files = both_double_agent_files_found();
  services.find_double_agent_files = [](const fs::path&) -> DoubleAgentFiles { throw std::bad_alloc(); };
  start();
  checks.bodies.back()();
  EXPECT_TRUE(take_double_agent_files_check(state));
  EXPECT_EQ(state.double_agent_files,
            (DoubleAgentFiles{DaFileState::unreadable, DaFileState::missing, "/da/Common.lin", "", {}}));

  world.da_files_size = 2;
  ask_double_agent_files_check(state, services);
  start();
  checks.bodies.clear();  // the worker is gone without sending
  EXPECT_TRUE(take_double_agent_files_check(state));
  EXPECT_FALSE(double_agent_files_checking(state));
  EXPECT_EQ(state.double_agent_files.common_lin, DaFileState::unreadable);

  world.da_files_size = 3;
  ask_double_agent_files_check(state, services);
  checks.refuse = true;
  start();
  EXPECT_TRUE(double_agent_files_checking(state));
  checks.refuse = false;
  start();
  EXPECT_EQ(checks.bodies.size(), 1u);
}

// The window's controller over the state the services give, as the window's messages drive it;
// its jobs are counted, not run.
struct DrivenWindow {
  DrivenWindow(const UiServices& services, DaFilesCheckLauncher checks)
      : cell(ui_state_new(services)), controller(cell, services, counted_jobs(), shell.services(), std::move(checks)) {}

  JobLauncher counted_jobs() {
    JobLauncher jobs;
    jobs.start_thread = [this](std::function<void()>) {
      ++job_starts;
      return std::error_code();
    };
    return jobs;
  }

  UiStateCell cell;
  ui_test::FakeShell shell;
  int job_starts = 0;
  WindowController controller;
};

// The window as its messages drive it: the check starts once the window exists, INSTALL opens
// its overlay at once and CONTINUE waits, and the check's message fills the plan in.
TEST_F(FilesCheck, TheWindowStartsItAndTheInstallWaitsForIt) {
  world.status = InstallStatus{};
  world.stored_selection["/games/scct"][kRowKnife] = kWeaponDoubleAgent;
  DrivenWindow window(services, checks.launcher());
  WindowController& controller = window.controller;
  UiStateCell& cell = window.cell;
  const int& job_starts = window.job_starts;
  controller.activated(true);  // the first activation comes while the window is made
  EXPECT_TRUE(checks.bodies.empty());
  controller.attach_window(kCheckWindow);
  ASSERT_EQ(checks.bodies.size(), 1u);

  controller.run_action_and_repaint(action::kInstall);
  controller.run_action_and_repaint(action::kInstallContinue);
  EXPECT_TRUE(cell.with_state([](UiState& s) { return s.install_overlay; }));
  EXPECT_EQ(job_starts, 0);
  EXPECT_EQ(checks.bodies.size(), 1u);

  checks.bodies[0]();
  EXPECT_EQ(controller.double_agent_files_checked(), platform::WindowReaction::repaint);
  EXPECT_EQ(cell.with_state([](UiState& s) { return s.double_agent_files; }), kOnlyCommon);
  controller.run_action_and_repaint(action::kInstallContinue);
  EXPECT_EQ(job_starts, 1);
  EXPECT_EQ(world.da_file_lookups.size(), 1u);
}

// The install's plan rests on the verdict (it decides what of the selection is built): it is
// worked out once the verdict is in, with the selection that verdict leaves, and again when a
// later verdict comes while the overlay is open. CONTINUE waits for both the verdict and the plan.
TEST_F(FilesCheck, TheInstallsPlanIsWorkedOutWithTheVerdict) {
  world.status = InstallStatus{};
  world.stored_selection["/games/scct"][kRowKnife] = kWeaponDoubleAgent;
  world.da_files = {};  // neither file is there: the Double Agent knife is not built
  std::vector<Selection> planned;  // the selection of each plan worked out
  std::deque<std::pair<std::function<JobPlanFacts()>, std::promise<JobPlanFacts>>> plans;  // held for the test
  services.job_plan_facts = [&](const JobRequest& request, JobMode, bool) {
    planned.push_back(request.selection);
    return JobPlanFacts{};
  };
  services.plan_in_background = [&](std::function<JobPlanFacts()> work) {
    plans.emplace_back(std::move(work), std::promise<JobPlanFacts>());
    return plans.back().second.get_future();
  };
  const auto work_out_plan = [&] {
    plans.front().second.set_value(plans.front().first());
    plans.pop_front();
  };
  DrivenWindow window(services, checks.launcher());
  WindowController& controller = window.controller;
  UiStateCell& cell = window.cell;
  const int& job_starts = window.job_starts;
  controller.attach_window(kCheckWindow);
  const auto overlay_open = [&] { return cell.with_state([](UiState& s) { return s.install_overlay; }); };

  controller.run_action_and_repaint(action::kInstall);
  EXPECT_TRUE(plans.empty()) << "no plan before the verdict";
  checks.bodies.back()();
  controller.double_agent_files_checked();
  ASSERT_EQ(plans.size(), 1u);
  controller.run_action_and_repaint(action::kInstallContinue);
  EXPECT_TRUE(overlay_open()) << "the plan is not worked out yet";
  work_out_plan();
  controller.timer_tick();  // takes the plan
  ASSERT_EQ(planned.size(), 1u);
  EXPECT_EQ(planned[0][kRowKnife], 0) << "the verdict closed the Double Agent knife";

  // The files changed while the overlay was open: CONTINUE waits for their verdict and the plan
  // worked out anew with it.
  world.da_files = both_double_agent_files_found();
  world.da_files_size = 7;
  controller.activated(true);
  controller.run_action_and_repaint(action::kInstallContinue);
  EXPECT_TRUE(overlay_open());
  checks.bodies.back()();
  controller.double_agent_files_checked();
  controller.run_action_and_repaint(action::kInstallContinue);
  EXPECT_TRUE(overlay_open());
  ASSERT_EQ(plans.size(), 1u);
  work_out_plan();
  controller.timer_tick();
  ASSERT_EQ(planned.size(), 2u);
  EXPECT_EQ(planned[1][kRowKnife], kWeaponDoubleAgent);
  EXPECT_EQ(job_starts, 0);
  controller.run_action_and_repaint(action::kInstallContinue);
  EXPECT_FALSE(overlay_open());
  EXPECT_EQ(job_starts, 1);
}

// A job whose build found a file unusable (what the check cannot foresee) leaves that verdict on
// START: the choices made from it close and stay closed until the file changes and its check
// finds it good again. A job that names no Double Agent file changes nothing.
TEST_F(FilesCheck, AFailedBuildsVerdictStaysUntilTheFileChanges) {
  world.da_files = both_double_agent_files_found();
  state = ui_state_new(services);
  finish_double_agent_files_check(state, services);
  ASSERT_EQ(state.double_agent_files, both_double_agent_files_found());

  on_job_finished(state, JobResult("Brisca Spindle v2.01 is in the game: spindle and settings written."), services);
  EXPECT_EQ(state.double_agent_files, both_double_agent_files_found());

  const std::string failed =
      "Brisca Spindle v2.01 is in the game: spindle and settings written, but the content was not built. Double "
      "Agent's Common.lin (/da/Common.lin) could not be used; it may be damaged or from another version: copy it "
      "again from your Double Agent installation or link another Double Agent (detail: the object FN2000_SAM_Frame "
      "is not in the package).";
  on_job_finished(state, JobResult(std::unexpected(failed)), services);
  EXPECT_EQ(state.double_agent_files.common_lin, DaFileState::unreadable);
  EXPECT_EQ(state.double_agent_files.common_tex_lin, DaFileState::found);
  EXPECT_FALSE(double_agent_files_checking(state)) << "the files did not change: no check overrides the verdict";
  ask_double_agent_files_check(state, services);
  EXPECT_EQ(state.double_agent_files.common_lin, DaFileState::unreadable) << "an activation keeps it";

  // Copied again: the next check's verdict stands.
  ++world.da_files_size;
  ask_double_agent_files_check(state, services);
  finish_double_agent_files_check(state, services);
  EXPECT_EQ(state.double_agent_files, both_double_agent_files_found());
}

// The status line that gave a link's verdict on its files follows a later verdict (a good
// CommonTex.lin copied in and checked on the window's next activation), so that it never says
// "not found" beside START's "found"; a message given since stands.
TEST_F(FilesCheck, TheLinksVerdictOnTheStatusLineFollowsTheFiles) {
  choose_double_agent_exe(state, "/da/SplinterCell4.exe", services);
  finish_double_agent_files_check(state, services);
  EXPECT_NE(state.status.find("its CommonTex.lin was not found"), std::string::npos) << state.status;

  world.da_files = both_double_agent_files_found();
  ++world.da_files_size;
  ask_double_agent_files_check(state, services);
  finish_double_agent_files_check(state, services);
  EXPECT_EQ(state.status, "Double Agent found: Splinter Cell: Double Agent.");
  EXPECT_EQ(state.status_kind, StatusKind::note);

  // Gone again, but the line says something else by now: it stays.
  world.da_files = kOnlyCommon;
  ++world.da_files_size;
  set_status(state, "Game folder selected.", StatusKind::note);
  ask_double_agent_files_check(state, services);
  finish_double_agent_files_check(state, services);
  EXPECT_EQ(state.status, "Game folder selected.");
}

}  // namespace
}  // namespace bs::ui
