#include "ui/job_plan.h"

#include <chrono>
#include <exception>
#include <utility>

#include "ui/da_files_check.h"
#include "ui/job_thread.h"

namespace bs::ui {

namespace {

// The plan of a job about which nothing more is known than the window shows.
JobPlanFacts plan_without_facts() {
  JobPlanFacts facts;
  facts.container.kind = ContainerVerdict::Kind::may_build;
  return facts;
}

void take_ready(UiState& state) {
  try {
    state.plan_facts = state.plan_check.get();
  } catch (const std::exception&) {
    state.plan_facts = plan_without_facts();
  }
}

}  // namespace

void start_job_plan(UiState& state, JobMode mode, const UiServices& services) {
  // A check on its way is left to end on its own: its result is never taken.
  state.plan_check = {};
  if (!state.game_folder || !services.job_plan_facts) {
    state.plan_facts = plan_without_facts();
    return;
  }
  state.plan_facts.reset();
  // The selection the install builds is known once the files' verdict is in.
  if (mode == JobMode::install && double_agent_files_checking(state)) return;
  // The work gets its own copies: it never sees the state.
  std::function<JobPlanFacts()> work = [plan = services.job_plan_facts, request = job_request_of(state), mode,
                                        helper = state.needs_admin] { return plan(request, mode, helper); };
  if (!services.plan_in_background) {
    state.plan_facts = work();
    return;
  }
  state.plan_check = services.plan_in_background(std::move(work));
}

bool take_job_plan(UiState& state) {
  if (!state.plan_check.valid() || state.plan_check.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return false;
  }
  take_ready(state);
  return true;
}

void plan_with_double_agent_verdict(UiState& state, const UiServices& services) {
  if (state.install_overlay && !double_agent_files_checking(state)) start_job_plan(state, JobMode::install, services);
}

bool job_plan_ready(const UiState& state, JobMode mode) {
  return state.plan_facts && (mode != JobMode::install || !double_agent_files_checking(state));
}

void wait_for_job_plan(UiState& state, const UiServices& services) {
  if (double_agent_files_checking(state)) {
    finish_double_agent_files_check(state, services);
    plan_with_double_agent_verdict(state, services);
  }
  if (state.plan_check.valid()) take_ready(state);
}

}  // namespace bs::ui
