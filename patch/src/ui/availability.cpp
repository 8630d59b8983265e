#include "ui/availability.h"

#include "auswahl/catalogue.h"
#include "bsini/settings_table.h"
#include "ui/ui_state.h"

namespace bs::ui {

UnavailableReason item_availability(const ComingSoon& coming_soon, bool double_agent_linked, std::uint8_t sam_choice,
                                    std::size_t row, std::size_t choice) {
  const SelectionChoice& entry = selection_rows()[row].choices[choice];
  if (coming_soon.contains(row, choice)) return UnavailableReason::coming_soon;
  if (!double_agent_linked && entry.needs_double_agent) return UnavailableReason::needs_double_agent;
  if (row == kRowGoggles && choice == kGogglesOriginal && sam_choice == kWeaponHighDetail) {
    return UnavailableReason::sam_needs_goggles;
  }
  return UnavailableReason::available;
}

UnavailableReason item_availability(const UiState& state, std::size_t row, std::size_t choice) {
  return item_availability(state.coming_soon, state.double_agent.has_value(), state.selection[kRowSam], row, choice);
}

std::string_view unavailable_reason_text(UnavailableReason reason) {
  switch (reason) {
    case UnavailableReason::needs_double_agent:
      return "This comes from Double Agent. Link your own copy first: LINK YOUR DOUBLE AGENT in the header.";
    case UnavailableReason::coming_soon:
      return "Coming soon. This is not part of this version yet.";
    case UnavailableReason::sam_needs_goggles:
      return "Sam in high detail is rebuilt together with his goggles. Choose HIGH DETAIL or DOUBLE AGENT goggles, "
             "or the original Sam.";
    case UnavailableReason::available:
      break;
  }
  return {};
}

void show_unavailable_reason(UiState& state, UnavailableReason reason) {
  if (reason == UnavailableReason::available) return;
  set_status(state, unavailable_reason_text(reason), StatusKind::hint);
}

bool enhanced_provides_setting(const UiState& state, std::size_t setting) {
  if (!state.install_status || !is_enhanced_setting(setting)) return false;
  // Loader modes 1 beside, 2 displaced and 3 overwritten: Enhanced SCCT is in the game.
  const std::uint8_t mode = state.install_status->loader_mode;
  return mode >= 1 && mode <= 3;
}

}  // namespace bs::ui
