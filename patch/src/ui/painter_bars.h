#pragma once
// The bars of the painter frame below the header: the tab bar, the bottom bar with its buttons
// and status badge, the console line, the scroller and the footer. Each draws onto the paint's
// canvas with the normal font selected; those with buttons register their regions.

#include "ui/draw_kit.h"
#include "ui/ui_state.h"

namespace bs::ui {

void paint_tab_bar(const PaintContext& ctx, UiState& state);
void paint_bottom_bar(const PaintContext& ctx, UiState& state);
// The status line, wrapped so that the whole message shows; gives whether it took the room of
// the scroller, which is then left out.
bool paint_console_line(const PaintContext& ctx, const UiState& state);
void paint_scroller(const PaintContext& ctx, const UiState& state);
// In the small font; selects the normal font again afterwards.
void paint_footer(const PaintContext& ctx);

}  // namespace bs::ui
