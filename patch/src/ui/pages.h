#pragma once
// The page area of the window (from the content top down to the bottom bar) and the overlays,
// as the painter frame calls them in its steps. Each draws into the paint's context and
// registers its click regions in UiState in the order its page lays them out; none has a result.
//
// The pages are in page_start.cpp, page_renderer.cpp and page_options.cpp; the gallery and the
// overlays in overlays.cpp.

#include <cstddef>
#include <span>

#include "ui/draw_kit.h"
#include "ui/ui_state.h"

namespace bs::ui {

// The START page (tab 0), page_start.cpp.
void paint_start_page(const PaintContext& ctx, UiState& state);

// The RENDERER page (tab 1) with its settings page `settings_page`, page_renderer.cpp. While
// Enhanced SCCT is beside the spindle it looks for the spindle's two files in the game folder.
void paint_renderer_page(const PaintContext& ctx, UiState& state);

// An option-group page (tabs 2 to 4) with the tab's item groups, in page order (page_options.cpp).
// Resets `preview_index` when the previewed item has fewer pictures.
void paint_option_group_page(const PaintContext& ctx, UiState& state, std::span<const std::size_t> groups);

// The model gallery, drawn in place of the page while `gallery` is set (overlays.cpp).
void paint_gallery(const PaintContext& ctx, UiState& state);

// The install and the remove overlay. The frame has emptied the regions before either is
// drawn, so that only the overlay's own buttons can be clicked or focused.
void paint_install_overlay(const PaintContext& ctx, UiState& state);
void paint_remove_overlay(const PaintContext& ctx, UiState& state);
// The last result whole, over the whole window, scrolled where it is longer than the box.
void paint_message_view(const PaintContext& ctx, UiState& state);

}  // namespace bs::ui
