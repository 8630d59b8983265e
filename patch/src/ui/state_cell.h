#pragma once
// The owner of the window thread's UiState and CutList. The window (or the snapshot run) makes
// one on its thread and reaches it through the window's user data; nothing is global.
//
// Every access takes the state out for its own duration and gives it back before it returns.
// The window procedure can be entered again while a call is under way: a file dialog, a message
// box or the shell opening a page runs its own message loop and dispatches paint, timer and job
// messages to the same window. Such calls must therefore run outside `with_state`; a handler
// that met the state already taken would otherwise see it half changed. Meeting it taken is a
// programming error, and it stops the program at once rather than letting it go on with a state
// that two callers change.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "ui/text_fit.h"
#include "ui/ui_state.h"

namespace bs::ui {

class UiStateCell {
 public:
  explicit UiStateCell(UiState state) : state_(std::make_unique<UiState>(std::move(state))) {}
  UiStateCell(const UiStateCell&) = delete;
  UiStateCell& operator=(const UiStateCell&) = delete;

  // Runs f(UiState&) with the state taken out of the cell and gives it back afterwards, also
  // when f throws. A nested call (from f, or from a message dispatched during f) stops the program.
  template <class F>
  decltype(auto) with_state(F&& f) {
    Lease lease(state_);
    return std::forward<F>(f)(*lease.state);
  }

  // Whether the state is in the cell, that is, no access is under way.
  bool available() const { return state_ != nullptr; }

  // The texts painting shortened or dropped; appended to only by painting on this thread.
  CutList& cut_list() { return cuts_; }

 private:
  struct Lease {
    explicit Lease(std::unique_ptr<UiState>& home);
    ~Lease() { home_ = std::move(state); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    std::unique_ptr<UiState>& home_;
    std::unique_ptr<UiState> state;
  };

  std::unique_ptr<UiState> state_;
  CutList cuts_;
};

// A copy of the chosen game folder, taken without holding the state beyond the copy.
std::optional<std::filesystem::path> current_game_folder(UiStateCell& cell);

}  // namespace bs::ui
