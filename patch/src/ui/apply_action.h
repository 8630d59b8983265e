#pragma once
// The state change of every action id. The side effect of an id (a dialog, the game, a web page,
// a job) runs before this, outside; this part only changes UiState.


#include "ui/action_id.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace bs::ui {

// Changes the state for one id; nothing at all while a job runs (`busy`), and nothing for an id
// outside every range or a choice beyond its list. A failed save of the launcher settings (918)
// or of the spindle settings (1300-1410) becomes the status line as an error; the state keeps
// the new value.
void apply_action(UiState& state, ActionId id, const UiServices& services);

// Shows tab 0..4: the gallery closes, the preview starts again at the selected item, and on an
// option-group tab the selected item becomes the choice of its first group.
void switch_tab(UiState& state, std::size_t tab);

}  // namespace bs::ui
