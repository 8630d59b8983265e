#pragma once
// Links a Double Agent in a test's state the way the window does after a successful check, with
// both of its files found beside the program.

#include <string>
#include <utility>

#include "ui/ui_state.h"

namespace bs::ui {

inline void link_double_agent(UiState& state, std::string text) {
  state.double_agent = std::move(text);
  state.double_agent_files = both_double_agent_files_found();
}

}  // namespace bs::ui
