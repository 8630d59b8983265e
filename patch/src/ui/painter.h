#pragma once
// The painter: every paint redraws the whole client area from UiState onto a canvas and records
// the click regions anew. This is the frame around the pages: the UI unit and the three fonts,
// the background with its scanlines, the header, the tab bar, the bottom bar with its status
// badge, the console line, the scroller, the footer and the focus ring, and the order in which
// these, the pages and the overlays are drawn and register their regions.
//
// The window paints onto a GDI canvas over an off-screen bitmap of the client size and copies it
// to the screen in one transfer; the snapshot mode paints onto a GDI canvas over a bitmap of its
// own; the tests paint onto the recording canvas.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/canvas.h"
#include "ui/draw_kit.h"
#include "ui/geometry.h"
#include "ui/text_fit.h"
#include "ui/ui_state.h"

namespace bs::ui {

// Layout quantities of the frame that the pages and overlays share, in design pixels.
inline constexpr std::int32_t kOuterMargin = 14;         // left edge of everything; right edge W - 14
inline constexpr std::int32_t kContentTop = 114;         // top of the first frame of a page or overlay
inline constexpr std::int32_t kContentBottomGap = 158;   // a page's frames end at H - 158 at the lowest

// The lowest bottom of a page's frames.
inline std::int32_t content_bottom_limit(const PaintContext& ctx) {
  return ctx.client_height - ctx.px(kContentBottomGap);
}

// The fonts of the painter at a UI unit: "Consolas" normal, small and bold.
FontSpec font_spec(Font font, std::int32_t ui_unit);

// Paints the client area of width x height onto the canvas and replaces the regions. Writes
// only the regions, the fonts and their unit, the focus (found again or cleared) and what the
// pages correct (the preview index). Texts that had to be shortened go to the cut list.
void paint_ui(Canvas& canvas, CutList& cuts, std::int32_t width, std::int32_t height, UiState& state);

// Deletes the painter's fonts (when the window closes), each that was made, through `delete_font`.
void free_fonts(UiState& state, const std::function<void(FontHandle)>& delete_font);

// Whether the tab shows the " *" mark: an option-group tab where the user has chosen something
// other than the default in one of its groups, or on the SAM tab an outfit.
bool tab_carries_choice(const UiState& state, std::size_t tab);

// The status badge at the right end of the bottom bar.
struct StatusBadge {
  std::string text;
  Colour colour = 0;
  bool lamp_filled = false;

  friend bool operator==(const StatusBadge&, const StatusBadge&) = default;
};

// The badge for the install status of the chosen game; nothing for a loader mode it does not know.
std::optional<StatusBadge> status_badge(const UiState& state);

}  // namespace bs::ui
