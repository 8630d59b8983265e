#pragma once
// The check of the linked Double Agent's Common.lin and CommonTex.lin. It reads both files whole
// (the real Common.lin is about 500 MB), so it never runs on the window's thread: the window's
// state only notes that a check is wanted (when a program is linked, or the files' places, sizes
// or times, their stamp, changed since the last verdict), the window starts the check on a
// worker thread of its own, and the worker sends its one result over a one-message channel and
// posts the window's files-checked message, as a job does. Until the verdict is in, START says
// that the files are being checked and an install waits for it. The snapshot mode, which has no
// message loop, runs a wanted check on its own thread where its script needs the verdict.

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "auswahl/launcher_settings.h"

namespace bs::ui {

struct UiState;
struct UiServices;

// What the window's state holds of the check; it belongs to the window's thread like the rest.
struct DaFilesCheck {
  // The stamp of the files a check is wanted for and not started yet.
  std::optional<DoubleAgentFilesStamp> wanted;
  // While a check runs: the stamp it checks and the receiving end of its one result.
  DoubleAgentFilesStamp running;
  std::future<DoubleAgentFiles> receiver;
  // The display name of a program just linked through the dialog, whose verdict the status line
  // waits for.
  std::optional<std::string> linked_name;
  // The link's verdict as the status line shows it: the program's display name and the line's
  // text. While the line still shows it, a later verdict on the files (a good Common.lin copied
  // in since) takes its place, so that the line and START never disagree.
  struct Shown {
    std::string name;
    std::string status;
  };
  std::optional<Shown> verdict_shown;
};

// How a check gets onto its thread and back; `default_da_files_check_launcher` starts a detached
// thread and posts the window's files-checked message.
struct DaFilesCheckLauncher {
  // Starts the body on a new detached thread, or gives why it could not.
  std::function<std::error_code(std::function<void()> body)> start_thread;
  // Tells the window (by its handle) that the result is in the channel; from the worker thread.
  std::function<void(std::uintptr_t window)> notify;
};

DaFilesCheckLauncher default_da_files_check_launcher();

// Notes that the linked program's files need a check: when no verdict stands for this program
// and this stamp, and no check for it is on its way. Reads no file, only the stamp. A program
// linked anew counts its files as found until its verdict comes, so that nothing is marked
// missing that may well be there. Without a linked program no file is found and no check is
// wanted.
void ask_double_agent_files_check(UiState& state, const UiServices& services);

// Whether a check is wanted or on its way: the files' verdict is not known yet.
bool double_agent_files_checking(const UiState& state);

// Starts the wanted check, unless one runs, with its own copy of the program's path and of the
// services' lookup; `window` gets the message when it is done. A thread that cannot be started
// leaves the check wanted, for the next occasion.
void start_double_agent_files_check(UiState& state, std::uintptr_t window, const DaFilesCheckLauncher& launcher,
                                    const UiServices& services);

// On the files-checked message: takes the result once the worker has sent it. A result for a
// program that is no longer linked is dropped. Gives whether anything changed (the check is
// over, with or without a verdict taken).
bool take_double_agent_files_check(UiState& state);

// Ends the check on this thread: waits for one that runs, then runs a wanted one here. For the
// snapshot mode, whose still pictures show a verdict where the script needs one.
void finish_double_agent_files_check(UiState& state, const UiServices& services);

// Forgets a wanted check: the snapshot script says itself what was found of the files.
void drop_double_agent_files_check(UiState& state);

// A job that found one of the linked program's files unusable while it built (what the check
// cannot foresee) leaves that verdict on START: the file counts as not readable until it changes
// and is checked again. `result_text` is the job's text.
void take_double_agent_verdict_of_job(UiState& state, std::string_view result_text);

// The status line of a link just made, while its files are checked.
std::string double_agent_link_checking_text(std::string_view display_name);

// The status line after a Double Agent program was linked: that it was found, or, where one of
// its files is missing or does not read as Double Agent's, a first sentence that says so with
// the choices that stay closed, then what is wrong with each file and what to do.
std::string linked_double_agent_status(std::string_view display_name, const DoubleAgentFiles& files);

// Shows that status line once the verdict on the files is in: a note when both are found, a hint
// otherwise.
void show_double_agent_link_verdict(UiState& state, std::string_view display_name);

}  // namespace bs::ui
