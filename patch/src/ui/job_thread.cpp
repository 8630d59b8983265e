#include "ui/job_thread.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "auswahl/selection_rules.h"
#include "cli/reply.h"
#include "platform/window.h"
#include "ui/da_files_check.h"

namespace bs::ui {

namespace {

constexpr std::string_view kNoAnswer = "The job ended without an answer.";
constexpr std::string_view kNotStarted = "The job could not be started: {}. Nothing was changed.";

}  // namespace

JobResult guarded_run(const JobLauncher& launcher, const JobRequest& request, JobMode mode) {
  try {
    return launcher.run(request, mode);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string(kOutOfMemoryMessage));
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format(kUnexpectedErrorMessage, e.what()));
  } catch (...) {
    return std::unexpected(fmt::format(kUnexpectedErrorMessage, "unknown"));
  }
}

JobLauncher default_job_launcher() {
  JobLauncher launcher;
  launcher.run = [services = default_job_services()](const JobRequest& request, JobMode mode) {
    return run_job(request, mode, services);
  };
  launcher.start_thread = [](std::function<void()> body) { return platform::start_detached_thread(std::move(body)); };
  launcher.notify = [](std::uintptr_t window) { platform::post_job_finished(window); };
  return launcher;
}

std::optional<JobMode> job_mode_of(ActionId id) {
  switch (id) {
    case action::kInstallContinue:
      return JobMode::install;
    case action::kRemoveKeepSettings:
      return JobMode::remove_keep_settings;
    case action::kRemoveEverything:
      return JobMode::remove_everything;
    default:
      return std::nullopt;
  }
}

JobRequest job_request_of(const UiState& state) {
  JobRequest request;
  request.root = *state.game_folder;
  request.selection = effective_selection(state);
  request.settings = state.settings;
  if (state.double_agent) request.double_agent_exe = state.launcher.double_agent_exe;
  request.stored_selection = state.selection;
  const ContentPlan plan = content_plan_of(state);
  request.not_built = plan.not_built;
  if (plan.no_content && !plan.build_skipped) request.no_content = plan.no_content;
  return request;
}

std::optional<JobRequest> make_job_record(UiState& state, JobMode mode) {
  if (state.busy || !state.game_folder) return std::nullopt;
  // An install builds what the plan says, which needs the verdict on the Double Agent files.
  if (mode == JobMode::install && double_agent_files_checking(state)) return std::nullopt;
  state.busy = true;
  state.status.clear();  // its kind stays as it was
  state.settings_removed = mode == JobMode::remove_everything;
  return job_request_of(state);
}

void store_job_receiver(UiState& state, std::future<JobResult> receiver) { state.job_receiver = std::move(receiver); }

void start_job_thread(UiState& state, JobMode mode, std::uintptr_t window, const JobLauncher& launcher,
                      const UiServices& services) {
  auto request = make_job_record(state, mode);
  if (!request) return;
  // Shared so that the body stays copyable for std::function; the worker is its only user.
  auto sender = std::make_shared<std::promise<JobResult>>();
  store_job_receiver(state, sender->get_future());
  auto body = [request = std::move(*request), mode, sender, launcher, window] {
    job_thread_main(request, mode, *sender, launcher, window);
  };
  if (const std::error_code error = launcher.start_thread(std::move(body))) {
    state.job_receiver = {};
    on_job_finished(state, JobResult(std::unexpected(fmt::format(kNotStarted, platform::io_error_text(error)))),
                    services);
  }
}

void job_thread_main(const JobRequest& request, JobMode mode, std::promise<JobResult>& sender,
                     const JobLauncher& launcher, std::uintptr_t window) {
  sender.set_value(guarded_run(launcher, request, mode));
  launcher.notify(window);
}

bool take_job_result(UiState& state, const UiServices& services) {
  // No job runs: the message came from elsewhere and there is nothing to take.
  if (!state.job_receiver.valid()) return false;
  // The worker still runs: the message came early or from elsewhere. Its own comes later.
  if (state.job_receiver.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  std::future<JobResult> receiver = std::move(state.job_receiver);
  std::optional<JobResult> result;
  try {
    result = receiver.get();
  } catch (const std::future_error&) {
    // The worker is gone without sending.
  }
  on_job_finished(state, result, services);
  return state.close_requested;
}

void on_job_finished(UiState& state, const std::optional<JobResult>& result, const UiServices& services) {
  state.busy = false;
  if (result && !*result) state.settings_removed = false;
  // The job may have changed the game and the per-user folder (a removal of everything deletes
  // the Double Agent link): the window shows what is on the disk now, and the result names the
  // buttons as they are after the job.
  read_state_from_disk(state, services, result && result->has_value());
  if (!result) {
    set_status(state, kNoAnswer, StatusKind::error);
  } else if (*result) {
    set_status(state, **result, StatusKind::note);
  } else {
    set_status(state, result->error(), StatusKind::error);
  }
  if (result) take_double_agent_verdict_of_job(state, result->has_value() ? **result : result->error());
}

}  // namespace bs::ui
