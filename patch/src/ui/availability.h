#pragma once
// Whether a choice of the selection catalogue may be picked as things stand, and why not.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "auswahl/catalogue.h"
#include "auswahl/double_agent_needs.h"
#include "auswahl/launcher_settings.h"

namespace bs::ui {

struct UiState;

enum class UnavailableReason : std::uint8_t {
  available = 0,
  needs_double_agent = 2,
  coming_soon = 3,
  sam_needs_goggles = 4,           // Sam in high detail is rebuilt with matching goggles
  double_agent_file_missing = 5,   // the linked Double Agent lacks Common.lin or CommonTex.lin
};

// The reason for choice `choice` of catalogue row `row` (both within the catalogue), given the
// choices this build cannot make, whether a Double Agent program is linked, what was found of
// its files and Sam's current choice.
UnavailableReason item_availability(const ComingSoon& coming_soon, bool double_agent_linked,
                                    const DoubleAgentFiles& files, std::uint8_t sam_choice, std::size_t row,
                                    std::size_t choice);

// The same with every Double Agent file found.
UnavailableReason item_availability(const ComingSoon& coming_soon, bool double_agent_linked, std::uint8_t sam_choice,
                                    std::size_t row, std::size_t choice);

// The same as things stand in the window.
UnavailableReason item_availability(const UiState& state, std::size_t row, std::size_t choice);

// The status-line text of a reason; empty for `available`. A missing Double Agent file is named
// by the text of the choice (unavailable_choice_text); its reason alone has a general text.
std::string_view unavailable_reason_text(UnavailableReason reason);

// The status-line text of the reason that choice `choice` of row `row` is unavailable for.
std::string unavailable_choice_text(const UiState& state, UnavailableReason reason, std::size_t row,
                                    std::size_t choice);

// Puts the text of the choice's reason into the status line as a hint; `available` changes
// nothing.
void show_unavailable_reason(UiState& state, UnavailableReason reason, std::size_t row, std::size_t choice);

// "Common.lin", "CommonTex.lin" or "Common.lin and CommonTex.lin"; empty for none.
std::string double_agent_file_names(const DaFileSet& files);

// What is wrong with the files of the set that are not found, in sentences: those missing, then
// each that does not read as Double Agent's, with its path. Empty when all of them are found.
std::string double_agent_files_problem(const DoubleAgentFiles& files, const DaFileSet& which);

// Whether Enhanced SCCT provides the spindle setting (a row of the settings table) in the
// chosen game as things stand: it is one of Enhanced SCCT's own and the install status knows
// Enhanced SCCT to be there (loader mode beside, displaced or overwritten). Such a setting is
// changed in the game's own menu, never in the window.
bool enhanced_provides_setting(const UiState& state, std::size_t setting);

}  // namespace bs::ui
