/*
 * Follows a job from its start through the worker thread to the moment the window's thread takes
 * the result. A fake launcher holds the worker at a gate, so a test can check the state while the
 * job is certain to be running, then open the gate and wait for the worker's message. Taking the
 * result after that message finds it ready, because the worker sends it first. The failure tests
 * swap single parts of the launcher instead, and the last test drives the same path through the
 * window controller.
 */
#include "ui/job_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "auswahl/selection_pick_test.h"
#include "ui/ui_fakes_test.h"
#include "ui/window_controller.h"

namespace bs::ui {
namespace {

namespace fs = std::filesystem;
using auswahl_test::pick;

// A job launcher whose work waits for the test to open a gate, on a real detached thread, and
// whose message to the window is a signal the test waits for.
struct GatedJobs {
  std::promise<void> gate;
  // Declared after gate because its initialiser takes the future from it; posted and posted_future
  // depend on their order in the same way.
  std::shared_future<void> opened = gate.get_future().share();
  std::promise<void> posted;
  std::future<void> posted_future = posted.get_future();
  // Atomic as it is counted on the worker. The plain fields beside it need no lock as long as a
  // test reads them after posted_future is ready, since that signal comes after the worker's
  // writes.
  std::atomic<int> runs = 0;
  std::optional<JobRequest> request;  // written by the worker before it sends
  JobMode mode = JobMode::install;
  JobResult answer = "Done.";
  std::uintptr_t notified_window = 0;

  // The worker keeps the record alive until it has let go of it.
  static JobLauncher launcher(const std::shared_ptr<GatedJobs>& self) {
    JobLauncher l;
    l.run = [self](const JobRequest& r, JobMode m) -> JobResult {
      ++self->runs;
      self->request = r;
      self->mode = m;
      // Holds the worker inside run. job_thread_main sends only after run returns, so the channel
      // stays without a result until finish() opens the gate.
      self->opened.wait();
      return self->answer;
    };
    l.start_thread = [](std::function<void()> body) { return platform::start_detached_thread(std::move(body)); };
    l.notify = [self](std::uintptr_t window) {
      self->notified_window = window;
      // A promise can be set only once, so one record serves one job; a test with two jobs makes
      // two records.
      self->posted.set_value();
    };
    return l;
  }

  // Opens the gate and waits for the message, after which take_job_result finds the result. A
  // failed ASSERT here leaves only this function, and the calling test goes on.
  void finish() {
    gate.set_value();
    ASSERT_EQ(posted_future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "no message came";
  }
};

class JobThread : public testing::Test {
 protected:
  void SetUp() override {
    world.status = InstallStatus{};
    world.games = {game};
    world.launcher.game = game;
    world.launcher.double_agent_exe = fs::path("/da/SplinterCell4.exe");
    world.stored_selection[game] = pick({{"sam", "high-detail"}, {"rifle", "double-agent"}});
    services = world.services();
    state = ui_state_new(services);
    // make_job_record refuses an install while this check is open, so the install tests need it
    // settled first.
    finish_double_agent_files_check(state, services);  // as the window does soon after it opens
    state.settings[2] = 77;
  }

  fs::path game = "/games/scct";
  ui_test::FakeWorld world;
  UiServices services;
  UiState state;
};

TEST_F(JobThread, RunsOneJobOnItsThreadAndTakesItsResultWhenItIsSent) {
  const auto shared = std::make_shared<GatedJobs>();
  GatedJobs& jobs = *shared;
  const JobLauncher launcher = GatedJobs::launcher(shared);
  state.status = "Game folder selected.";
  state.status_kind = StatusKind::hint;
  start_job_thread(state, JobMode::install, 0x1234, launcher, services);
  // These values are set on the calling thread before the worker starts, so reading them here does
  // not race with it.
  EXPECT_TRUE(state.busy);
  EXPECT_EQ(state.status, "");
  EXPECT_EQ(state.status_kind, StatusKind::hint) << "the kind stays until the result";
  EXPECT_FALSE(state.settings_removed);

  // Busy: a second start does nothing, and a message before the result changes nothing.
  start_job_thread(state, JobMode::remove_everything, 0x1234, launcher, services);
  // The worker waits at the gate, so the zero-length wait finds nothing ready and the receiver
  // stays in the state.
  EXPECT_FALSE(take_job_result(state, services));
  EXPECT_TRUE(state.busy);
  EXPECT_TRUE(state.job_receiver.valid());

  jobs.finish();
  // The second start stopped at the busy check, before it could replace the first job's receiver.
  EXPECT_EQ(jobs.runs.load(), 1);
  EXPECT_EQ(jobs.mode, JobMode::install);
  EXPECT_EQ(jobs.notified_window, 0x1234u);
  ASSERT_TRUE(jobs.request);
  EXPECT_EQ(jobs.request->root, game);
  EXPECT_EQ(jobs.request->selection, effective_selection(state));
  EXPECT_EQ(jobs.request->settings, state.settings);

  const int gathers = world.status_gathers;
  // False means only that no close was asked for; the result is taken all the same, as the next
  // checks show.
  EXPECT_FALSE(take_job_result(state, services));
  EXPECT_FALSE(state.busy);
  EXPECT_FALSE(state.job_receiver.valid());
  EXPECT_EQ(state.status, "Done.");
  EXPECT_EQ(state.status_kind, StatusKind::note);
  EXPECT_EQ(world.status_gathers, gathers + 1);

  // A later stray message finds no job and changes nothing.
  EXPECT_FALSE(take_job_result(state, services));
  EXPECT_EQ(state.status, "Done.");
}

TEST_F(JobThread, AFailedRemovalShowsItsErrorAndTheWindowClosesWhenAsked) {
  const auto shared = std::make_shared<GatedJobs>();
  GatedJobs& jobs = *shared;
  // The status line checked below lacks the "(os error 5)" that this error carries.
  jobs.answer = std::unexpected("Access denied (os error 5) at C:\\Game.");
  start_job_thread(state, JobMode::remove_everything, 0, GatedJobs::launcher(shared), services);
  EXPECT_TRUE(state.settings_removed);
  state.close_requested = true;
  jobs.finish();
  EXPECT_TRUE(take_job_result(state, services));
  EXPECT_FALSE(state.busy);
  // Set from the mode at the start, then taken back because the job gave an error.
  EXPECT_FALSE(state.settings_removed);
  EXPECT_EQ(state.status, "Access denied at C:\\Game.");
  EXPECT_EQ(state.status_kind, StatusKind::error);
}

// After a job the window shows what is on the disk: REMOVE EVERYTHING deleted the per-user folder
// (no Double Agent link any more) and the game's selection; a failed job keeps the user's choices.
TEST_F(JobThread, AfterAJobTheWindowReadsTheDiskAgain) {
  ASSERT_TRUE(state.double_agent);
  const Selection chosen = state.selection;
  ASSERT_NE(chosen, Selection{});
  // The fake job touches nothing, so the test itself puts the world into the state a removal
  // leaves behind.
  world.launcher = LauncherSettings{};
  world.stored_selection[game] = Selection{};
  world.status->installed_version.reset();

  const auto failed = std::make_shared<GatedJobs>();
  failed->answer = std::unexpected("Access denied.");
  start_job_thread(state, JobMode::remove_everything, 0, GatedJobs::launcher(failed), services);
  failed->finish();
  take_job_result(state, services);
  EXPECT_FALSE(state.double_agent) << "the link is read again even after a failure";
  EXPECT_EQ(state.selection, chosen) << "what needs Double Agent stays chosen; it is marked, not dropped";
  EXPECT_NE(effective_selection(state), chosen) << "and a build would not make it";

  // Brings the link back for a second run, this time with a job that succeeds; the stored
  // selection and the installed version stay cleared.
  world.launcher.game = game;
  world.launcher.double_agent_exe = fs::path("/da/SplinterCell4.exe");
  state = ui_state_new(services);
  finish_double_agent_files_check(state, services);
  ASSERT_TRUE(state.double_agent);
  ASSERT_TRUE(state.install_status);
  world.launcher = LauncherSettings{};
  const auto done = std::make_shared<GatedJobs>();
  start_job_thread(state, JobMode::remove_everything, 0, GatedJobs::launcher(done), services);
  done->finish();
  take_job_result(state, services);
  EXPECT_FALSE(state.double_agent);
  EXPECT_EQ(state.double_agent_files, DoubleAgentFiles{});
  EXPECT_EQ(state.selection, Selection{});
  ASSERT_TRUE(state.install_status);
  EXPECT_FALSE(state.install_status->installed_version);
}

TEST_F(JobThread, AJobThatThrowsEndsWithItsError) {
  const auto shared = std::make_shared<GatedJobs>();
  GatedJobs& jobs = *shared;
  JobLauncher launcher = GatedJobs::launcher(shared);
  // This run does not wait at the gate, so the test waits for the message directly. It still
  // comes, because guarded_run turns the exception into an error and the worker goes on to notify.
  launcher.run = [](const JobRequest&, JobMode) -> JobResult { throw std::runtime_error("broken table"); };
  start_job_thread(state, JobMode::install, 0, launcher, services);
  ASSERT_EQ(jobs.posted_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  take_job_result(state, services);
  EXPECT_FALSE(state.busy);
  EXPECT_EQ(state.status_kind, StatusKind::error);
  EXPECT_NE(state.status.find("unexpected error (broken table)"), std::string::npos) << state.status;
}

TEST_F(JobThread, AThreadThatCannotStartEndsTheJobAtOnce) {
  JobLauncher launcher;
  launcher.run = [](const JobRequest&, JobMode) -> JobResult { return "never"; };
  launcher.start_thread = [](std::function<void()>) {
    return std::make_error_code(std::errc::resource_unavailable_try_again);
  };
  launcher.notify = [](std::uintptr_t) {};
  // Removing everything sets settings_removed at the start, so the check below shows that a failed
  // start resets it.
  start_job_thread(state, JobMode::remove_everything, 0, launcher, services);
  EXPECT_FALSE(state.busy);
  EXPECT_FALSE(state.settings_removed);
  EXPECT_FALSE(state.job_receiver.valid());
  // Only the fixed ends are compared, as the text between them comes from the system error.
  EXPECT_TRUE(state.status.starts_with("The job could not be started: ")) << state.status;
  EXPECT_TRUE(state.status.ends_with(". Nothing was changed.")) << state.status;
  EXPECT_EQ(state.status_kind, StatusKind::error);
}

TEST_F(JobThread, AWorkerGoneWithoutAnAnswerEndsTheJob) {
  JobLauncher launcher;
  launcher.run = [](const JobRequest&, JobMode) -> JobResult { return "never"; };
  // The thread "starts", but its body is dropped unrun: the sending end goes without a result.
  launcher.start_thread = [](std::function<void()>) { return std::error_code(); };
  launcher.notify = [](std::uintptr_t) {};
  start_job_thread(state, JobMode::install, 0, launcher, services);
  EXPECT_TRUE(state.busy);
  // With the body dropped, the last owner of the promise is gone. That makes the future ready with
  // a broken-promise error, which take_job_result catches and treats as no answer.
  EXPECT_FALSE(take_job_result(state, services));
  EXPECT_FALSE(state.busy);
  EXPECT_EQ(state.status, "The job ended without an answer.");
  EXPECT_EQ(state.status_kind, StatusKind::error);
}

TEST_F(JobThread, NoJobWithoutAGameFolder) {
  state.game_folder.reset();
  // The folder must be checked before job_request_of, which dereferences it.
  EXPECT_FALSE(make_job_record(state, JobMode::install));
  EXPECT_FALSE(state.busy);
}

// An install builds the plan, which needs the verdict on the Double Agent files; a removal does not.
TEST_F(JobThread, NoInstallWhileTheDoubleAgentFilesAreChecked) {
  world.da_files_size = 1;
  ask_double_agent_files_check(state, services);
  ASSERT_TRUE(double_agent_files_checking(state));
  EXPECT_FALSE(make_job_record(state, JobMode::install));
  // A refusal must leave busy unset, or the removal below would be refused too.
  EXPECT_FALSE(state.busy);
  EXPECT_TRUE(make_job_record(state, JobMode::remove_keep_settings));
}

TEST(JobModeOf, TheThreeJobActions) {
  EXPECT_EQ(job_mode_of(action::kInstallContinue), JobMode::install);
  EXPECT_EQ(job_mode_of(action::kRemoveKeepSettings), JobMode::remove_keep_settings);
  EXPECT_EQ(job_mode_of(action::kRemoveEverything), JobMode::remove_everything);
  // Ids without a job of their own give no mode, among them 901, which opens the remove overlay.
  for (const ActionId id : {action::kInstallCancel, action::kRemoveCancel, ActionId{900}, ActionId{901}}) {
    EXPECT_FALSE(job_mode_of(id)) << id;
  }
}

TEST_F(JobThread, TheWindowsRemoveButtonStartsTheJobAndItsMessageTakesTheResult) {
  const auto shared = std::make_shared<GatedJobs>();
  GatedJobs& jobs = *shared;
  // The state moves into the cell, so from here on it is read through with_state and not through
  // the fixture.
  UiStateCell cell(std::move(state));
  WindowController controller(cell, services, GatedJobs::launcher(shared));
  controller.attach_window(0x99);
  controller.run_action_and_repaint(901);  // the remove overlay opens
  EXPECT_EQ(controller.run_action_and_repaint(action::kRemoveKeepSettings), platform::WindowReaction::repaint);
  EXPECT_TRUE(cell.with_state([](UiState& s) { return s.busy && !s.uninstall_overlay; }));
  // Closing while the job runs waits for it.
  EXPECT_EQ(controller.close_requested(), platform::WindowReaction::repaint);
  EXPECT_EQ(controller.job_finished(), platform::WindowReaction::repaint) << "early message: the job goes on";
  jobs.finish();
  EXPECT_EQ(jobs.mode, JobMode::remove_keep_settings);
  EXPECT_EQ(jobs.notified_window, 0x99u);
  // The close asked for during the job takes effect now: take_job_result applies the result first
  // and then returns close_requested.
  EXPECT_EQ(controller.job_finished(), platform::WindowReaction::destroy);
  EXPECT_EQ(cell.with_state([](UiState& s) { return s.status; }), "Done.");
}

}  // namespace
}  // namespace bs::ui
