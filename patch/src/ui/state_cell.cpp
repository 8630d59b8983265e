/*
 * Ends the program when a lease finds its cell empty, and copies the game folder out under a
 * lease.
 */
#include "ui/state_cell.h"

#include <cstdio>
#include <cstdlib>

namespace bs::ui {

UiStateCell::Lease::Lease(std::unique_ptr<UiState>& home) : home_(home), state(std::move(home)) {
  if (!state) {
    std::fputs("Brisca Spindle: the window state was used while it was already in use.\n", stderr);
    std::abort();
  }
}

std::optional<std::filesystem::path> current_game_folder(UiStateCell& cell) {
  // The lambda returns by value, so the copy exists before the lease ends.
  return cell.with_state([](UiState& state) { return state.game_folder; });
}

}  // namespace bs::ui
