#pragma once
// The state change of every action id. The side effect of an id (a dialog, the game, a web page,
// a job) runs before this, outside; this part only changes UiState.

#include <cstddef>

#include "ui/action_id.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace bs::ui {

// Changes the state for one id; nothing at all while a job runs (`busy`), and nothing for an id
// outside every range or a choice beyond its list. A failed save of the launcher settings (918)
// or of the spindle settings (1300-1410) becomes the status line as an error; the state keeps
// the new value.
void apply_action(UiState& state, ActionId id, const UiServices& services);

// How many preview pictures the previewed item has (the selected item when none is previewed):
// an option choice has one, an outfit two (front and back), a SAM or GOGGLES choice eight (Sam's
// four suits from front and back), every other item one.
std::size_t preview_picture_count(const UiState& state);

}  // namespace bs::ui
