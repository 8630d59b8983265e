#pragma once
// The plan of the job that the install or remove overlay offers: worked out when the overlay
// opens, by the checks the job itself makes before it changes anything, off the window's thread
// (it may read the whole game container), and shown once it is there. Until then the overlay
// says what it waits for, and its job does not start.

#include "ui/jobs.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace bs::ui {

// Starts working out the plan of the job in `mode` that the window would start now (with its
// game folder, effective selection and whether it needs the elevated helper), dropping one still
// on its way. Without a game folder, or without a way to work it out, the plan is known at once
// and holds nothing.
void start_job_plan(UiState& state, JobMode mode, const UiServices& services);

// Takes the plan once it is worked out, without waiting; gives whether it took one. A plan that
// could not be worked out (its work ended by an exception) is taken as one that holds nothing.
bool take_job_plan(UiState& state);

// Waits for the plan and takes it: for the snapshot mode, which paints what the overlay shows
// once its plan is complete.
void wait_for_job_plan(UiState& state);

}  // namespace bs::ui
