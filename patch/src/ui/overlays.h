#pragma once
// What the gallery and the two modal overlays show, apart from where it is drawn: the model
// gallery's table of pictures and captions, and the lines of the install and remove overlays
// for the state they are opened in. The drawing itself is in overlays.cpp (declared in pages.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/draw_kit.h"
#include "ui/ui_state.h"

namespace bs::ui {

// One picture of the model gallery: its name in the picture tables and its caption,
// "<model> — <view>".
struct GalleryEntry {
  std::string picture;
  std::string caption;

  friend bool operator==(const GalleryEntry&, const GalleryEntry&) = default;
};

// Entry `index` of the 52 (13 models in four views each); an index beyond 51 gives entry 51.
GalleryEntry gallery_entry(std::size_t index);

// Whether the model of gallery picture `index` is a choice this version cannot build.
bool gallery_model_coming_soon(const UiState& state, std::size_t index);

// The install overlay's lines for texts of at most m characters, from the plan of its job: the
// game, the spindle, the settings, how it stands beside Enhanced SCCT, what becomes of the older
// tool's leftovers, the content that will be built (or why none is) and whether Windows will ask
// for administrator rights; or, where the job stops before it changes anything, its message. While
// the linked Double Agent's files are checked (the plan rests on their verdict), and then while
// the plan is worked out, lines that say so.
std::vector<TextLine> install_overlay_lines(const UiState& state, std::size_t m);

// The remove overlay's lines for texts of at most m characters, from the plan of its job.
std::vector<TextLine> remove_overlay_lines(const UiState& state, std::size_t m);

}  // namespace bs::ui
