#pragma once
// The bars of the painter frame below the header: the tab bar, the bottom bar with its buttons
// and status badge, the console line, the scroller and the footer. Each draws onto the paint's
// canvas with the normal font selected; those with buttons register their regions.

#include <string_view>

#include "ui/draw_kit.h"
#include "ui/ui_state.h"

namespace bs::ui {

void paint_tab_bar(const PaintContext& ctx, UiState& state);
void paint_bottom_bar(const PaintContext& ctx, UiState& state);
// The link behind the status line that opens the message view, and the line that stands in for a
// first sentence too long for the status line.
inline constexpr std::string_view kWholeMessageLink = "[ WHOLE MESSAGE ]";
inline constexpr std::string_view kSeeWhyInMessage = "> It did not go through; the whole message says why and what to do.";
inline constexpr std::string_view kSeeWhatInMessage = "> Done; the whole message says what happened.";
// A hint tells of nothing done: something in the game or a choice asks for a step.
inline constexpr std::string_view kSeeStepInMessage = "> Something here needs a step; the whole message says which.";

// The colour of the status line and of the message view's text for the status kind.
Colour status_colour(StatusKind kind);

// The status line: the first sentence of the status text whole, and the link to the message
// view when the text says more; gives whether it took the room of the scroller, which is then
// left out.
bool paint_console_line(const PaintContext& ctx, UiState& state);
void paint_scroller(const PaintContext& ctx, const UiState& state);
// In the small font; selects the normal font again afterwards.
void paint_footer(const PaintContext& ctx);

}  // namespace bs::ui
