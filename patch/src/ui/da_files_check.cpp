#include "ui/da_files_check.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "assets/double_agent_files.h"
#include "auswahl/double_agent_objects.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "text/spoken_list.h"
#include "ui/availability.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace bs::ui {

namespace {

// The verdict when the check could not read the files (it ended by an exception, or its worker
// is gone without an answer): a file at its place is one that cannot be read.
DoubleAgentFiles files_not_read(const DoubleAgentFilesStamp& stamp) {
  DoubleAgentFiles files;
  if (!stamp.common_lin.place.empty()) {
    files.common_lin = DaFileState::unreadable;
    files.common_lin_path = stamp.common_lin.place;
  }
  if (!stamp.common_tex_lin.place.empty()) {
    files.common_tex_lin = DaFileState::unreadable;
    files.common_tex_lin_path = stamp.common_tex_lin.place;
  }
  return files;
}

// The check itself, on the worker's thread: an exception (a file too large for the memory left)
// must not leave the thread, where it would end the whole program.
DoubleAgentFiles run_check(const std::function<DoubleAgentFiles(const std::filesystem::path&)>& find,
                           const DoubleAgentFilesStamp& stamp) {
  try {
    return find(stamp.double_agent_exe);
  } catch (...) {
    return files_not_read(stamp);
  }
}

// The program's link goes on from here: its verdict shows once no further check is wanted.
void announce_verdict_when_done(UiState& state) {
  DaFilesCheck& check = state.double_agent_files_check;
  if (double_agent_files_checking(state)) return;
  // The verdict the status line still shows is told again as it stands now.
  if (!check.linked_name) {
    if (state.double_agent && check.verdict_shown && state.status == check.verdict_shown->status) {
      show_double_agent_link_verdict(state, check.verdict_shown->name);
    }
    return;
  }
  const std::string name = *std::exchange(check.linked_name, std::nullopt);
  // A newer message (an error of a save, of an action since) is not written over.
  if (state.double_agent && state.status == double_agent_link_checking_text(name)) {
    show_double_agent_link_verdict(state, name);
  }
}

}  // namespace

DaFilesCheckLauncher default_da_files_check_launcher() {
  DaFilesCheckLauncher launcher;
  launcher.start_thread = [](std::function<void()> body) { return platform::start_detached_thread(std::move(body)); };
  launcher.notify = [](std::uintptr_t window) { platform::post_double_agent_files_checked(window); };
  return launcher;
}

void ask_double_agent_files_check(UiState& state, const UiServices& services) {
  DaFilesCheck& check = state.double_agent_files_check;
  if (!state.double_agent) {
    // A check on its way is dropped when it comes: it was for a program no longer linked.
    state.double_agent_files = {};
    state.double_agent_files_stamp.reset();
    check.wanted.reset();
    check.linked_name.reset();
    return;
  }
  // A link without a stored path (as the snapshot script makes one) has no files to look at.
  if (!state.launcher.double_agent_exe) return;
  const std::filesystem::path& exe = *state.launcher.double_agent_exe;
  const DoubleAgentFilesStamp stamp = services.double_agent_files_stamp(exe);
  // The verdict that will stand next: the running check's, or the one held.
  const std::optional<DoubleAgentFilesStamp> next =
      check.receiver.valid() ? std::optional(check.running) : state.double_agent_files_stamp;
  if (next == stamp) {
    check.wanted.reset();
    return;
  }
  if (!state.double_agent_files_stamp || state.double_agent_files_stamp->double_agent_exe != exe) {
    state.double_agent_files = both_double_agent_files_found();
    state.double_agent_files_stamp.reset();
  }
  check.wanted = stamp;
}

bool double_agent_files_checking(const UiState& state) {
  return state.double_agent_files_check.wanted.has_value() || state.double_agent_files_check.receiver.valid();
}

void start_double_agent_files_check(UiState& state, std::uintptr_t window, const DaFilesCheckLauncher& launcher,
                                    const UiServices& services) {
  DaFilesCheck& check = state.double_agent_files_check;
  if (!check.wanted || check.receiver.valid()) return;
  // Shared so that the body stays copyable for std::function; the worker is its only user.
  auto sender = std::make_shared<std::promise<DoubleAgentFiles>>();
  std::future<DoubleAgentFiles> receiver = sender->get_future();
  auto body = [sender, stamp = *check.wanted, find = services.find_double_agent_files, notify = launcher.notify,
               window] {
    sender->set_value(run_check(find, stamp));
    notify(window);
  };
  if (launcher.start_thread(std::move(body))) return;  // still wanted
  check.running = *std::exchange(check.wanted, std::nullopt);
  check.receiver = std::move(receiver);
}

bool take_double_agent_files_check(UiState& state) {
  DaFilesCheck& check = state.double_agent_files_check;
  // No check runs, or it still does: the message came from elsewhere, or early.
  if (!check.receiver.valid() || check.receiver.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return false;
  }
  std::future<DoubleAgentFiles> receiver = std::move(check.receiver);
  DoubleAgentFiles files;
  try {
    files = receiver.get();
  } catch (const std::future_error&) {
    files = files_not_read(check.running);  // the worker is gone without sending
  }
  // A link changed or dropped meanwhile makes the result stale: it is not taken.
  if (state.double_agent && state.launcher.double_agent_exe == check.running.double_agent_exe) {
    state.double_agent_files = std::move(files);
    state.double_agent_files_stamp = check.running;
  }
  announce_verdict_when_done(state);
  return true;
}

void finish_double_agent_files_check(UiState& state, const UiServices& services) {
  DaFilesCheck& check = state.double_agent_files_check;
  if (check.receiver.valid()) {
    check.receiver.wait();
    take_double_agent_files_check(state);
  }
  if (!check.wanted) return;
  check.running = *std::exchange(check.wanted, std::nullopt);
  std::promise<DoubleAgentFiles> sender;
  sender.set_value(run_check(services.find_double_agent_files, check.running));
  check.receiver = sender.get_future();
  take_double_agent_files_check(state);
}

void drop_double_agent_files_check(UiState& state) { state.double_agent_files_check = {}; }

void take_double_agent_verdict_of_job(UiState& state, std::string_view result_text) {
  if (!state.double_agent) return;
  const std::optional<DaFile> file = double_agent_file_not_used(result_text);
  if (!file) return;
  DoubleAgentFiles& files = state.double_agent_files;
  DaFileState& verdict = *file == DaFile::Common ? files.common_lin : files.common_tex_lin;
  if (verdict == DaFileState::found) verdict = DaFileState::unreadable;
}

std::string double_agent_link_checking_text(std::string_view display_name) {
  return fmt::format("Double Agent found: {}. Checking your Double Agent files...", display_name);
}

std::string linked_double_agent_status(std::string_view display_name, const DoubleAgentFiles& files) {
  const std::string problem = double_agent_files_problem(files, DaFileSet{true, true});
  const std::vector<std::string> lacking = choices_missing_double_agent_objects(files);
  if (problem.empty() && lacking.empty()) return fmt::format("Double Agent found: {}.", display_name);
  if (problem.empty()) {
    // Common.lin holds the package but not every object: only the choices made from those close.
    return fmt::format("Double Agent linked: {}, but its Common.lin lacks what {} {} made from, so {} closed. {}",
                       display_name, spoken_list(lacking), lacking.size() > 1 ? "are" : "is",
                       lacking.size() > 1 ? "they stay" : "it stays",
                       unread_double_agent_objects_text(files, files.common_lin_faults));
  }
  // The first sentence, which the status line shows, carries the verdict on each file.
  std::vector<std::string> verdicts;
  const auto verdict = [&](std::string_view name, DaFileState state) {
    if (state == DaFileState::missing) verdicts.push_back(fmt::format("its {} was not found", name));
    if (state == DaFileState::unreadable) verdicts.push_back(fmt::format("its {} does not read as Double Agent's", name));
  };
  verdict("Common.lin", files.common_lin);
  verdict("CommonTex.lin", files.common_tex_lin);
  const std::string objects =
      lacking.empty() ? std::string()
                      : fmt::format(" {} stay closed: {}", spoken_list(lacking),
                                    unread_double_agent_objects_text(files, files.common_lin_faults));
  return fmt::format("Double Agent linked: {}, but {}, so the choices that need {} stay closed. {}{}", display_name,
                     fmt::join(verdicts, " and "), verdicts.size() > 1 ? "them" : "it", problem, objects);
}

void show_double_agent_link_verdict(UiState& state, std::string_view display_name) {
  // What the program file alone cannot tell: whether the files the content is made from lie
  // beside it. Without them the choices made from them stay closed, and the note says why.
  const DoubleAgentFiles& files = state.double_agent_files;
  const bool all_found = files.common_lin == DaFileState::found && files.common_tex_lin == DaFileState::found &&
                         !any_choice_misses_double_agent_objects(files);
  set_status(state, linked_double_agent_status(display_name, files), all_found ? StatusKind::note : StatusKind::hint);
  state.double_agent_files_check.verdict_shown = DaFilesCheck::Shown{std::string(display_name), state.status};
}

}  // namespace bs::ui
