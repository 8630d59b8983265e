#pragma once
// The canvas of the product: GDI drawing into a device context, in practice a memory DC with
// an off-screen bitmap selected. Fills and lines use the DC's own brush and pen colours, so a
// paint makes no brush or pen at all; a clip region lives only within its set_clip/clear_clip
// pair. Text has a transparent background and is measured and drawn as UTF-16. The fonts it
// makes are "Consolas" (any fixed-pitch font where that is missing) with ClearType; they belong
// to the caller, who keeps them from paint to paint and deletes them.
//
// The DC's state (font, clip, colours, background mode) is saved when the canvas is made and
// restored when it goes, so the DC can be released and the fonts deleted afterwards.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/bitmap.h"
#include "ui/canvas.h"

namespace bs::platform {

class GdiCanvas final : public ui::Canvas {
 public:
  // Draws into `dc` (an HDC), which must outlive the canvas.
  explicit GdiCanvas(std::uintptr_t dc);
  GdiCanvas(const GdiCanvas&) = delete;
  GdiCanvas& operator=(const GdiCanvas&) = delete;
  ~GdiCanvas() override;

  void fill_rect(const ui::Rect& rect, ui::Colour colour) override;
  void draw_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, ui::Colour colour) override;
  ui::FontHandle create_font(const ui::FontSpec& spec) override;
  void delete_font(ui::FontHandle font) override;
  void set_fonts(const ui::FontSet& fonts) override;
  void select_font(ui::Font font) override;
  void draw_text(std::int32_t x, std::int32_t y, std::string_view text, ui::Colour colour) override;
  ui::TextSize measure_text(std::string_view text) override;
  void set_clip(const ui::Rect& rect) override;
  void clear_clip() override;
  void draw_picture(const Bitmap& picture, const ui::Rect& target) override;

 private:
  std::uintptr_t dc_;
  int saved_state_ = 0;
  std::uintptr_t original_font_ = 0;
  ui::FontSet fonts_;
};

// Deletes a font that a GDI canvas made (the painter's fonts outlive every paint and canvas).
void delete_gdi_font(ui::FontHandle font);

// Paints into a new 32-bit top-down DIB section of width x height selected into a memory DC
// compatible with the screen, through a GDI canvas, and gives the section with the painted
// pixels (GDI flushed). Nothing when a side is not positive or the DC or section cannot be
// made; always nothing where there is no GDI. The snapshot mode and the paint timing use it.
std::unique_ptr<Bitmap> paint_offscreen(std::int32_t width, std::int32_t height,
                                        const std::function<void(ui::Canvas&)>& paint);

}  // namespace bs::platform
