#pragma once
// Whether a choice of the selection catalogue may be picked as things stand, and why not.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "auswahl/catalogue.h"

namespace bs::ui {

struct UiState;

enum class UnavailableReason : std::uint8_t {
  available = 0,
  needs_double_agent = 2,
  coming_soon = 3,
  sam_needs_goggles = 4,  // Sam in high detail is rebuilt with matching goggles
};

// The reason for choice `choice` of catalogue row `row` (both within the catalogue), given the
// choices this build cannot make, whether a Double Agent program is linked and Sam's current
// choice.
UnavailableReason item_availability(const ComingSoon& coming_soon, bool double_agent_linked, std::uint8_t sam_choice,
                                    std::size_t row, std::size_t choice);

// The same as things stand in the window.
UnavailableReason item_availability(const UiState& state, std::size_t row, std::size_t choice);

// The status-line text of a reason; empty for `available`.
std::string_view unavailable_reason_text(UnavailableReason reason);

// Puts the reason's text into the status line as a hint; `available` changes nothing.
void show_unavailable_reason(UiState& state, UnavailableReason reason);

// Whether Enhanced SCCT provides the spindle setting (a row of the settings table) in the
// chosen game as things stand: it is one of Enhanced SCCT's own and the install status knows
// Enhanced SCCT to be there (loader mode beside, displaced or overwritten). Such a setting is
// changed in the game's own menu, never in the window.
bool enhanced_provides_setting(const UiState& state, std::size_t setting);

}  // namespace bs::ui
