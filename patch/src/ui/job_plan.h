#pragma once
// The plan of the job that the install or remove overlay offers: worked out when the overlay
// opens, by the checks the job itself makes before it changes anything, off the window's thread
// (it may read the whole game container), and shown once it is there. Until then the overlay
// says what it waits for, and its job does not start. An install's plan rests on the verdict on
// the linked Double Agent's files (it decides what of the selection is built): while they are
// checked (da_files_check.h) the plan waits, and it is worked out once the verdict is in.

#include "ui/jobs.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace bs::ui {

// Starts working out the plan of the job in `mode` that the window would start now (with its
// game folder, effective selection and whether it needs the elevated helper), dropping one still
// on its way. Without a game folder, or without a way to work it out, the plan is known at once
// and holds nothing. An install's plan waits while the Double Agent files are checked: it is
// started by `plan_with_double_agent_verdict` once their verdict is in.
void start_job_plan(UiState& state, JobMode mode, const UiServices& services);

// The verdict on the Double Agent files came in: the open install overlay's plan is worked out
// (again) with it, since the job follows the selection that verdict leaves. Nothing while a
// further check is on its way, or without an install overlay.
void plan_with_double_agent_verdict(UiState& state, const UiServices& services);

// Whether the open overlay's job in `mode` may start: its plan is worked out and, for an
// install, the verdict on the Double Agent files it rests on is in.
bool job_plan_ready(const UiState& state, JobMode mode);

// Takes the plan once it is worked out, without waiting; gives whether it took one. A plan that
// could not be worked out (its work ended by an exception) is taken as one that holds nothing.
bool take_job_plan(UiState& state);

// Waits for the plan and takes it: for the snapshot mode, which paints what the overlay shows
// once its plan is complete. A check of the Double Agent files that the plan waits for is
// finished first, on this thread, and the plan worked out with its verdict.
void wait_for_job_plan(UiState& state, const UiServices& services);

}  // namespace bs::ui
