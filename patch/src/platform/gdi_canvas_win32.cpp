// The GDI canvas and off-screen painting.
#include "platform/gdi_canvas.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>

#include "platform/wide.h"

namespace bs::platform {

namespace {

HDC dc_of(std::uintptr_t dc) { return reinterpret_cast<HDC>(dc); }

// 0xRRGGBB as GDI's 0x00BBGGRR.
COLORREF colorref(ui::Colour colour) {
  // 0xFFBE3C splits into red 0xFF, green 0xBE and blue 0x3C and becomes 0x003CBEFF.
  return RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

// GDI takes the length as an int; a longer text is cut at the largest int rather than wrapping to
// a negative count.
int text_length(const std::wstring& text) {
  return static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
}

// A width or height of a rectangle that may span more than the i32 range.
int span(std::int32_t from, std::int32_t to) {
  // Widened before subtracting: from -2147483648 to 2147483647 is 4294967295, which overflows 32
  // bits and is clamped to 2147483647. A reversed rectangle keeps its negative length.
  const std::int64_t length = std::int64_t{to} - from;
  return static_cast<int>(std::clamp<std::int64_t>(length, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

}  // namespace

GdiCanvas::GdiCanvas(std::uintptr_t dc) : dc_(dc) {
  HDC target = dc_of(dc_);
  // Saved before anything is changed, so that the destructor's RestoreDC undoes all the selections
  // and modes set below and later.
  saved_state_ = SaveDC(target);
  original_font_ = reinterpret_cast<std::uintptr_t>(GetCurrentObject(target, OBJ_FONT));
  SetBkMode(target, TRANSPARENT);
  SelectObject(target, GetStockObject(DC_BRUSH));
  // LineTo draws with the selected pen, so the stock DC pen must be selected for SetDCPenColor to
  // have an effect on lines.
  SelectObject(target, GetStockObject(DC_PEN));
}

GdiCanvas::~GdiCanvas() {
  // Restores the font, clip, brush, pen and modes the DC had, so that none of the painter's
  // fonts stays selected into it.
  if (saved_state_ != 0) RestoreDC(dc_of(dc_), saved_state_);
}

// The right and bottom edges are left out: {2, 2, 5, 4} fills x 2 to 4 and y 2 to 3.
void GdiCanvas::fill_rect(const ui::Rect& rect, ui::Colour colour) {
  HDC target = dc_of(dc_);
  SetDCBrushColor(target, colorref(colour));
  const RECT r{rect.left, rect.top, rect.right, rect.bottom};
  FillRect(target, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void GdiCanvas::draw_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, ui::Colour colour) {
  HDC target = dc_of(dc_);
  SetDCPenColor(target, colorref(colour));
  // LineTo starts at the DC's current position and leaves out its end point, so a line from x 0 to
  // x 10 covers x 0 to 9.
  MoveToEx(target, x0, y0, nullptr);
  LineTo(target, x1, y1);
}

ui::FontHandle GdiCanvas::create_font(const ui::FontSpec& spec) {
  const std::wstring face = to_wide(spec.face);
  // Width 0 lets GDI pick the width that suits the height. A failed call gives handle 0, which
  // `select_font` and `delete_gdi_font` both pass over.
  HFONT font = CreateFontW(spec.height, 0, 0, 0, spec.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FF_MODERN | FIXED_PITCH,
                           face.c_str());
  return reinterpret_cast<ui::FontHandle>(font);
}

void GdiCanvas::delete_font(ui::FontHandle font) {
  HDC target = dc_of(dc_);
  // A font selected into a DC cannot be deleted; the DC's own font takes its place first.
  if (reinterpret_cast<ui::FontHandle>(GetCurrentObject(target, OBJ_FONT)) == font) {
    SelectObject(target, reinterpret_cast<HGDIOBJ>(original_font_));
  }
  delete_gdi_font(font);
}

void GdiCanvas::set_fonts(const ui::FontSet& fonts) { fonts_ = fonts; }

// A font other than small or bold falls to the normal one. A handle of 0, as before `set_fonts`,
// leaves the current font selected.
void GdiCanvas::select_font(ui::Font font) {
  ui::FontHandle handle = fonts_.normal;
  if (font == ui::Font::small) handle = fonts_.small;
  if (font == ui::Font::bold) handle = fonts_.bold;
  if (handle != 0) SelectObject(dc_of(dc_), reinterpret_cast<HGDIOBJ>(handle));
}

void GdiCanvas::draw_text(std::int32_t x, std::int32_t y, std::string_view text, ui::Colour colour) {
  HDC target = dc_of(dc_);
  const std::wstring wide = to_wide(text);
  SetTextColor(target, colorref(colour));
  // The length counts UTF-16 units of the converted text, not bytes of the UTF-8 input.
  ExtTextOutW(target, x, y, 0, nullptr, wide.c_str(), static_cast<UINT>(text_length(wide)), nullptr);
}

// Measures in the font selected at the moment, so `select_font` must come first for the size to
// match what `draw_text` draws. A failed call gives an empty size.
ui::TextSize GdiCanvas::measure_text(std::string_view text) {
  const std::wstring wide = to_wide(text);
  SIZE size{};
  if (!GetTextExtentPoint32W(dc_of(dc_), wide.c_str(), text_length(wide), &size)) return {};
  return {size.cx, size.cy};
}

void GdiCanvas::set_clip(const ui::Rect& rect) {
  HDC target = dc_of(dc_);
  HRGN region = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
  if (region == nullptr) return;
  // Replaces the clip set before instead of narrowing it, so pairs of set_clip and clear_clip do
  // not nest.
  SelectClipRgn(target, region);  // the DC keeps its own copy
  DeleteObject(region);
}

// A null region removes clipping altogether, also a clip the DC had before the canvas; that one
// returns only when the destructor restores the DC.
void GdiCanvas::clear_clip() { SelectClipRgn(dc_of(dc_), nullptr); }

void GdiCanvas::draw_picture(const Bitmap& picture, const ui::Rect& target) {
  draw_bitmap_stretched(dc_, picture, target.left, target.top, span(target.left, target.right),
                        span(target.top, target.bottom));
}

void delete_gdi_font(ui::FontHandle font) {
  if (font != 0) DeleteObject(reinterpret_cast<HFONT>(font));
}

std::unique_ptr<Bitmap> paint_offscreen(std::int32_t width, std::int32_t height,
                                        const std::function<void(ui::Canvas&)>& paint) {
  std::unique_ptr<Bitmap> section = create_dib_section(width, height);
  if (!section) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return nullptr;
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HBITMAP>(section->handle()));
  {
    // The inner scope ends the canvas while the DC still exists, because its destructor calls
    // RestoreDC on it.
    GdiCanvas canvas(reinterpret_cast<std::uintptr_t>(dc));
    paint(canvas);
  }
  // GDI may batch its drawing calls; without the flush, a caller reading the section's memory
  // directly could miss the last of them.
  GdiFlush();
  // The section's bitmap must leave the DC first, since a bitmap that is still selected cannot be
  // deleted by its owner.
  SelectObject(dc, previous);
  DeleteDC(dc);
  return section;
}

}  // namespace bs::platform
