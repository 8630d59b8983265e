#pragma once
// The small kit the painter, the help box and the preview pictures draw with: texts that must
// fit a width, outlines and titled frames, buttons, links, the lines of a choice list, the
// preview view toggle and the navigation bar of an overlay. Everything is drawn at once through
// the canvas; clickable things register their HitRegion in UiState while they are drawn, after
// every region registered before them in the same paint. Nothing is kept between calls but the
// regions and the CutList.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ui/action_id.h"
#include "ui/availability.h"
#include "ui/canvas.h"
#include "ui/geometry.h"
#include "ui/text_fit.h"
#include "ui/ui_state.h"

namespace bs::ui {

// What every drawing operation receives; the painter fills it once per paint. The normal font
// is selected on the canvas.
struct PaintContext {
  Canvas& canvas;
  CutList& cuts;
  std::int32_t char_width = 1;   // of the normal font, at least 1
  std::int32_t line_height = 1;  // of the normal font, at least 1
  std::int32_t client_width = 0;
  std::int32_t client_height = 0;
  std::int32_t ui_unit = 96;

  // k design pixels at this paint's UI unit.
  std::int32_t px(std::int32_t k) const { return design_px(k, ui_unit); }
};

// One line of text in its own colour, as the help box and the selection summary give them.
struct TextLine {
  std::string text;
  Colour colour = 0;

  friend bool operator==(const TextLine&, const TextLine&) = default;
};

// Records every one of the lines as dropped (`record_dropped_line`): the lines of a box from the
// first that did not fit on, so that the cut list names each of them.
void record_dropped_lines(CutList& cuts, std::span<const TextLine> lines);

// The step of the window's faint horizontal scanlines: every third design pixel, but at least
// every second pixel.
inline std::int32_t scanline_step(std::int32_t ui_unit) { return std::max(2, design_px(3, ui_unit)); }

// Makes the rectangle a clickable region of the window that sends `id`.
void register_region(UiState& state, const Rect& rect, ActionId id);

// Scanlines across the rectangle: one-pixel rows on the multiples of the step in client
// coordinates, from max(top, 0) to the bottom, so that they line up with the background's
// wherever the rectangle stands.
void draw_scanlines(Canvas& canvas, const Rect& rect, std::int32_t step);

// A one-pixel outline on the rectangle's edge pixels, drawn as four lines.
void draw_rect_outline(Canvas& canvas, const Rect& rect, Colour colour);

// The text at (x, y); when it would pass the right edge it is recorded whole in the CutList and
// drawn shortened at the end to the characters that fit.
void draw_text_clipped(const PaintContext& ctx, std::int32_t x, std::int32_t y, std::string_view text, Colour colour,
                       std::int32_t right);

// A status lamp for the text line at y: the square of 8 design pixels with its left edge at x,
// centred on the line's height, filled or outlined in the colour.
void draw_lamp(const PaintContext& ctx, std::int32_t x, std::int32_t y, Colour colour, bool filled);

// The text centred in the rectangle, or left-aligned and clipped when it is too wide.
void draw_text_centered(const PaintContext& ctx, const Rect& rect, std::string_view text, Colour colour);

// The outline with the title set into its top edge in amber; the title is never shortened.
void draw_titled_frame(const PaintContext& ctx, const Rect& rect, std::string_view title, Colour outline);

// An outlined button with a centred caption. An enabled button registers its region and lights
// up under the mouse; a disabled one registers nothing, so it can be neither hovered nor focused.
void draw_button(const PaintContext& ctx, UiState& state, const Rect& rect, std::string_view caption, ActionId id,
                 bool enabled, Colour caption_colour);

// draw_button on a cleared background with scanlines, for buttons that stand on a picture.
void draw_panel_button(const PaintContext& ctx, UiState& state, const Rect& rect, std::string_view caption,
                       ActionId id, bool enabled, Colour caption_colour);

// Clickable text at (x, y); registers a region padded around it.
void draw_link_text(const PaintContext& ctx, UiState& state, std::int32_t x, std::int32_t y, std::string_view text,
                    ActionId id);

// One line of a choice list: the marker at (x, y) and the label four characters further. Gives
// the line's width; registers nothing.
std::int32_t draw_option_row(const PaintContext& ctx, ActionId hover, std::int32_t x, std::int32_t y,
                             std::string_view label, bool selected, UnavailableReason reason, ActionId id);

// The preview view link "[ VIEW: GREEN ]" or "[ VIEW: COLOR ]" (id 918), ending at the right
// edge and set into a frame's top edge at y.
void draw_view_toggle(const PaintContext& ctx, UiState& state, std::int32_t right, std::int32_t y);

// The navigation bar of an overlay at height y, laid out leftwards from the right edge:
// "[<]", the counter "index+1/count", "[>]" and "[ CLOSE ]". Gives the x where the room for a
// title ends.
std::int32_t draw_viewer_frame(const PaintContext& ctx, UiState& state, std::int32_t right, std::int32_t y,
                               std::size_t index, std::size_t count, ActionId previous_id, ActionId next_id,
                               ActionId close_id);

}  // namespace bs::ui
