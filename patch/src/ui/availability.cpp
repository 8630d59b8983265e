/*
 * Decides whether a catalogue choice can be picked and words the reason when it cannot. The
 * fullest item_availability overload holds the rules, and the other two only fill in its
 * arguments, one of them from the window's state. The resulting reason goes to
 * show_unavailable_reason, which gets its sentence from unavailable_choice_text and puts it on the
 * status line. For a missing file that sentence is assembled from the per-file states by
 * double_agent_files_problem, which the verdict on a newly linked program uses too. Nothing is
 * cached here, so an answer holds only until the selection, the link or the file states change.
 */
#include "ui/availability.h"

#include <fmt/format.h>

#include <vector>

#include "auswahl/catalogue.h"
#include "auswahl/double_agent_objects.h"
#include "auswahl/launcher_settings.h"
#include "bsini/settings_table.h"
#include "text/utf8.h"
#include "ui/ui_state.h"

namespace bs::ui {

namespace {

bool file_state_usable(DaFileState state) { return state == DaFileState::found; }

}  // namespace

// The first rule that matches wins, so the order decides which reason the user reads: a choice
// that is coming soon says so even when no Double Agent is linked.
UnavailableReason item_availability(const ComingSoon& coming_soon, bool double_agent_linked,
                                    const DoubleAgentFiles& files, std::uint8_t sam_choice, std::size_t row,
                                    std::size_t choice) {
  const SelectionChoice& entry = selection_rows()[row].choices[choice];
  if (coming_soon.contains(row, choice)) return UnavailableReason::coming_soon;
  if (!double_agent_linked && entry.needs_double_agent) return UnavailableReason::needs_double_agent;
  // Without a link, a choice that needs Double Agent has already returned above, so file states
  // count only for a linked program.
  if (double_agent_linked && missing_double_agent_files(row, choice, files).any()) {
    return UnavailableReason::double_agent_file_missing;
  }
  // Only the original goggles are refused, and only while Sam's current choice is high detail;
  // changing Sam's choice changes this answer.
  if (row == kRowGoggles && choice == kGogglesOriginal && sam_choice == kWeaponHighDetail) {
    return UnavailableReason::sam_needs_goggles;
  }
  return UnavailableReason::available;
}

UnavailableReason item_availability(const ComingSoon& coming_soon, bool double_agent_linked, std::uint8_t sam_choice,
                                    std::size_t row, std::size_t choice) {
  return item_availability(coming_soon, double_agent_linked, both_double_agent_files_found(), sam_choice, row,
                           choice);
}

UnavailableReason item_availability(const UiState& state, std::size_t row, std::size_t choice) {
  return item_availability(state.coming_soon, state.double_agent.has_value(), state.double_agent_files,
                           state.selection[kRowSam], row, choice);
}

std::string_view unavailable_reason_text(UnavailableReason reason) {
  // The views returned point at string literals, so they stay valid for any caller; `available`
  // falls out of the switch to the empty view.
  switch (reason) {
    case UnavailableReason::needs_double_agent:
      return "This comes from Double Agent. Link your own copy first: LINK YOUR DOUBLE AGENT in the header.";
    case UnavailableReason::coming_soon:
      return "Coming soon. This is not part of this version yet.";
    case UnavailableReason::sam_needs_goggles:
      return "Sam in high detail is rebuilt together with his goggles. Choose HIGH DETAIL or DOUBLE AGENT goggles, "
             "or the original Sam.";
    case UnavailableReason::double_agent_file_missing:
      return "A file of your Double Agent that this is made from was not found.";
    case UnavailableReason::available:
      break;
  }
  return {};
}

std::string unavailable_choice_text(const UiState& state, UnavailableReason reason, std::size_t row,
                                    std::size_t choice) {
  if (reason != UnavailableReason::double_agent_file_missing) return std::string(unavailable_reason_text(reason));
  const DaFileSet missing = missing_double_agent_files(row, choice, state.double_agent_files);
  std::string problem = double_agent_files_problem(state.double_agent_files, missing);
  // A found Common.lin that lacks what this choice is made from: the objects it lacks.
  const std::string objects = unread_double_agent_objects_text(
      state.double_agent_files, unread_double_agent_objects(row, choice, state.double_agent_files));
  // `problem` is empty when the files themselves were found and only objects are lacking; the
  // separating space is added only when both parts have text.
  if (!objects.empty()) problem = problem.empty() ? objects : fmt::format("{} {}", problem, objects);
  return fmt::format("This is made from files of your Double Agent. {}", problem);
}

void show_unavailable_reason(UiState& state, UnavailableReason reason, std::size_t row, std::size_t choice) {
  if (reason == UnavailableReason::available) return;
  set_status(state, unavailable_choice_text(state, reason, row, choice), StatusKind::hint);
}

std::string double_agent_file_names(const DaFileSet& files) {
  // The pair has to be tested first, or a set holding both files would be named by Common.lin
  // alone.
  if (files.common_lin && files.common_tex_lin) return "Common.lin and CommonTex.lin";
  if (files.common_lin) return "Common.lin";
  if (files.common_tex_lin) return "CommonTex.lin";
  return {};
}

std::string double_agent_files_problem(const DoubleAgentFiles& files, const DaFileSet& which) {
  // Narrows the asked-for set to files whose state is missing. With both asked for, Common.lin
  // missing and CommonTex.lin unreadable, the first sentence names Common.lin alone and
  // CommonTex.lin gets its own sentence below.
  const DaFileSet missing{which.common_lin && files.common_lin == DaFileState::missing,
                          which.common_tex_lin && files.common_tex_lin == DaFileState::missing};
  std::vector<std::string> sentences;
  if (missing.any()) {
    sentences.push_back(fmt::format(
        "{} {} not found beside your SplinterCell4.exe or in its System and SCDA-Offline folders.",
        double_agent_file_names(missing), missing.common_lin && missing.common_tex_lin ? "were" : "was"));
  }
  // Missing files are excluded because the sentence above already covers them; what remains was
  // located but cannot be used.
  if (which.common_lin && !file_state_usable(files.common_lin) && files.common_lin != DaFileState::missing) {
    sentences.push_back(fmt::format("{}; {}.", unreadable_double_agent_file("Common.lin", files.common_lin_path),
                                    mend_double_agent_file()));
  }
  if (which.common_tex_lin && !file_state_usable(files.common_tex_lin) &&
      files.common_tex_lin != DaFileState::missing) {
    sentences.push_back(fmt::format("{}; {}.", unreadable_double_agent_file("CommonTex.lin", files.common_tex_lin_path),
                                    mend_double_agent_file()));
  }
  // With no sentences the text stays empty, which linked_double_agent_status reads as no problem
  // with either file.
  std::string text;
  for (const std::string& sentence : sentences) {
    if (!text.empty()) text += ' ';
    text += sentence;
  }
  return text;
}

bool enhanced_provides_setting(const UiState& state, std::size_t setting) {
  // The status must be tested before it is dereferenced below; while it is unknown, the answer is
  // false and the setting does not count as provided.
  if (!state.install_status || !is_enhanced_setting(setting)) return false;
  // Loader modes 1 beside, 2 displaced and 3 overwritten: Enhanced SCCT is in the game.
  const std::uint8_t mode = state.install_status->loader_mode;
  return mode >= 1 && mode <= 3;
}

}  // namespace bs::ui
