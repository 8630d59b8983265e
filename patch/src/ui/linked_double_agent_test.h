#pragma once
// Links a Double Agent in a test's state the way the window does after a successful check, with
// both of its files found beside the program.

#include <string>
#include <string_view>
#include <utility>

#include "ui/ui_state.h"

namespace bs::ui {

// What the window shows for a recognised Double Agent program.
inline constexpr std::string_view kLinkedDoubleAgent = "Splinter Cell: Double Agent -- SplinterCell4.exe";

inline void link_double_agent(UiState& state, std::string text = std::string(kLinkedDoubleAgent)) {
  state.double_agent = std::move(text);
  state.double_agent_files = both_double_agent_files_found();
}

}  // namespace bs::ui
