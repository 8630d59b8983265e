#pragma once
// The lines under "YOUR SELECTION": one line per item group with its chosen label, and indented
// lines with the options, outfits and notes that belong to it. They describe what an install
// would build, so they are taken from the effective selection, not from the raw choices.

#include <vector>

#include "ui/draw_kit.h"
#include "ui/ui_state.h"

namespace bs::ui {

// The summary in display order: each group's line (pale when chosen, green on its default),
// followed by its own pale lines; a group whose stored choice is not built now says both on its
// one line, in amber ("> PISTOL .......... STANDARD, not DOUBLE AGENT").
std::vector<TextLine> selection_summary_lines(const UiState& state);

}  // namespace bs::ui
