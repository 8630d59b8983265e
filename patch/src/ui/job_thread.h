#pragma once
// A job seen from the window: starting it on a worker thread of its own with copies of what it
// needs, the one-result channel back, and taking the result on the window's thread when the
// worker's message arrives. The window keeps repainting meanwhile and ignores every other job.

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <system_error>

#include "ui/action_id.h"
#include "ui/jobs.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace bs::ui {

// How a job gets onto its thread and back; `default_job_launcher` runs `run_job` with the
// program's services on a detached thread and posts the window's job-finished message.
struct JobLauncher {
  // The job's work, on the worker thread.
  std::function<JobResult(const JobRequest& request, JobMode mode)> run;
  // Starts the body on a new detached thread, or gives why it could not.
  std::function<std::error_code(std::function<void()> body)> start_thread;
  // Tells the window (by its handle) that the result is in the channel; from the worker thread.
  std::function<void(std::uintptr_t window)> notify;
};

JobLauncher default_job_launcher();

// The job an action starts: 930 installs, 932 removes keeping the settings, 933 removes
// everything; other ids start none.
std::optional<JobMode> job_mode_of(ActionId id);

// Nothing while a job runs, without a game folder, or for an install while the Double Agent
// files are checked. Otherwise marks the state busy, clears the status text, notes whether the
// job removes the settings too, and gives the job's copies.
std::optional<JobRequest> make_job_record(UiState& state, JobMode mode);

// The request of a job from the window's state: its game folder, effective selection and
// settings, and the linked Double Agent program while one is recognised. Needs a game folder.
JobRequest job_request_of(const UiState& state);

// Puts the receiving end of a job's channel into the state, dropping an older one.
void store_job_receiver(UiState& state, std::future<JobResult> receiver);

// Starts a job unless one runs or no game folder is chosen. A thread that cannot be started
// ends the job at once with an error in the status line.
void start_job_thread(UiState& state, JobMode mode, std::uintptr_t window, const JobLauncher& launcher,
                      const UiServices& services);

// Runs the job's work through the launcher on the calling thread: its result, or its error when
// it ended by an exception (an exception must not leave a worker thread, where it would end the
// whole program).
JobResult guarded_run(const JobLauncher& launcher, const JobRequest& request, JobMode mode);

// The worker's body: runs the job (an exception becomes its error), sends the result and tells
// the window.
void job_thread_main(const JobRequest& request, JobMode mode, std::promise<JobResult>& sender,
                     const JobLauncher& launcher, std::uintptr_t window);

// On the job-finished message: takes the result once the worker has sent it, or notes that the
// worker is gone without one. While the worker still runs (a message that came early, or from
// another program) nothing changes and the job stays. Gives whether the window should close now.
bool take_job_result(UiState& state, const UiServices& services);

// Applies a job's result (none: no answer came) to the state: not busy any more, the status
// line, the choices that cannot be had dropped, the install status gathered again.
void on_job_finished(UiState& state, const std::optional<JobResult>& result, const UiServices& services);

}  // namespace bs::ui
