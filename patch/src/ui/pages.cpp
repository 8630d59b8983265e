// The gallery and the overlays, which this build does not draw yet: the page area stays empty.
// The pages live in page_start.cpp, page_renderer.cpp and page_options.cpp.
#include "ui/pages.h"

namespace bs::ui {

void paint_gallery(const PaintContext&, UiState&) {}

void paint_install_overlay(const PaintContext&, UiState&) {}

void paint_remove_overlay(const PaintContext&, UiState&) {}

}  // namespace bs::ui
