// Without GDI there is nothing to paint into off-screen, and no font to delete.
#include "platform/gdi_canvas.h"

namespace bs::platform {

std::unique_ptr<Bitmap> paint_offscreen(std::int32_t, std::int32_t, const std::function<void(ui::Canvas&)>&) {
  return nullptr;
}

void delete_gdi_font(ui::FontHandle) {}

}  // namespace bs::platform
