#pragma once
// The help box of the WEAPONS & GEAR, SAM, TEXTURES and RENDERER pages: a titled frame that
// explains what the mouse points at, or with nothing under the mouse what holds the keyboard
// focus, or else the item being previewed. A choice that cannot be had as things stand gets an
// amber warning line above its text; on the pages where content is chosen, a line under the text
// says once that this version does not load the content into the game. The box keeps one height per page, worked out from every
// text it could show, so the page does not jump while the mouse moves.

#include <cstdint>
#include <string_view>

#include "ui/draw_kit.h"
#include "ui/geometry.h"
#include "ui/ui_state.h"

namespace bs::ui {

// What the help box says: a warning (empty for none) and the text. Both are fixed texts of the
// program's tables.
struct HelpText {
  std::string_view warning;
  std::string_view text;

  friend bool operator==(const HelpText&, const HelpText&) = default;
};

// The subject is the hovered id, else the focused one, else none. Commands with a text of their
// own come first; on the RENDERER tab a setting's description (or the note that Enhanced SCCT
// provides it) or the page's general text; elsewhere an outfit, an option choice (or its row's
// note while the row does not apply) or an item choice, falling back to the item last clicked.
HelpText help_text(const UiState& state);

// The box in the rectangle: the frame with its title, then the warning's lines in amber, the
// text's lines in light green and, off the RENDERER page, the line about the content in green,
// wrapped to the box's width. Lines that do not fit are left out,
// each of them recorded in the CutList. Registers no region.
void draw_help_box(const PaintContext& ctx, const UiState& state, const Rect& rect, std::string_view title);

// The height in pixels that holds every text the box can show on a page (the RENDERER page or
// the option-group pages) at that box width, with room for a warning and the line about the
// content on the option-group pages.
std::int32_t help_box_height(std::int32_t char_width, std::int32_t ui_unit, bool renderer, std::int32_t box_width);

}  // namespace bs::ui
