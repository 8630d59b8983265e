// The pages and overlays that this build does not draw yet: the page area stays empty.
// The option-group pages live in page_options.cpp.
#include "ui/pages.h"

namespace bs::ui {

void paint_start_page(const PaintContext&, UiState&) {}

void paint_renderer_page(const PaintContext&, UiState&) {}

void paint_gallery(const PaintContext&, UiState&) {}

void paint_install_overlay(const PaintContext&, UiState&) {}

void paint_remove_overlay(const PaintContext&, UiState&) {}

}  // namespace bs::ui
