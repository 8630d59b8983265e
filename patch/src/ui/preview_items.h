#pragma once
// Which preview pictures belong to the item being previewed: the item under the mouse or the
// focus, else the item last clicked. Most items have one picture; an outfit has its front and
// back; a SAM or GOGGLES choice shows Sam's four suits from the front and the back, each suit in
// the outfit it wears. The painter shows one of them at a time, picked by `preview_index`.

#include <string>
#include <vector>

#include "ui/ui_state.h"

namespace bs::ui {

struct PreviewEntry {
  std::string picture;  // a name of the picture tables
  std::string caption;

  friend bool operator==(const PreviewEntry&, const PreviewEntry&) = default;
};

// The previewed item's pictures with their captions: one, two or eight entries, never none.
std::vector<PreviewEntry> picture_names_for_item(const UiState& state);

}  // namespace bs::ui
