#pragma once
// The one surface all window drawing goes through. The product's canvas draws with GDI into
// the off-screen bitmap of a paint; tests and the snapshot tests use RecordingCanvas. The
// interface is what GDI offers the painter: solid fills, one-pixel lines, text in one of the
// painter's three fonts with a transparent background, text measured in pixels, a clip
// rectangle and a picture stretched into a rectangle.

#include <cstdint>
#include <string_view>

#include "platform/bitmap.h"
#include "ui/geometry.h"

namespace bs::ui {

// The painter's three fonts, all of one fixed pitch; the canvas maps them to its own fonts.
enum class Font : std::uint8_t { normal, small, bold };

// A font made by the canvas's system (an HFONT on Windows); 0 for none. Fonts outlive the
// canvas that made them: the painter keeps them in UiState from paint to paint.
using FontHandle = std::uintptr_t;

// What the painter asks of a font: the face, the character height in pixels (negative, as
// GDI takes a character height) and the weight (400 normal, 700 bold).
struct FontSpec {
  std::string_view face;
  std::int32_t height = 0;
  std::int32_t weight = 400;

  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// The fonts that select_font picks from.
struct FontSet {
  FontHandle normal = 0;
  FontHandle small = 0;
  FontHandle bold = 0;
};

struct TextSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  // Fills the rectangle (right and bottom exclusive) with the colour.
  virtual void fill_rect(const Rect& rect, Colour colour) = 0;

  // A one-pixel solid line from (x0, y0) to (x1, y1), the end point left out as GDI lines do.
  virtual void draw_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colour colour) = 0;

  // Makes a font of the fixed-pitch family; 0 when the system refuses. The caller deletes it.
  virtual FontHandle create_font(const FontSpec& spec) = 0;
  virtual void delete_font(FontHandle font) = 0;

  // The fonts that select_font picks from for this paint.
  virtual void set_fonts(const FontSet& fonts) = 0;

  // Selects the font for the texts that follow, drawn and measured.
  virtual void select_font(Font font) = 0;

  // UTF-8 text with its top-left corner at (x, y), without a background.
  virtual void draw_text(std::int32_t x, std::int32_t y, std::string_view text, Colour colour) = 0;

  // The extent of the text in the current font; a failed measurement is 0 x 0.
  virtual TextSize measure_text(std::string_view text) = 0;

  // Limits drawing to the rectangle until clear_clip.
  virtual void set_clip(const Rect& rect) = 0;
  virtual void clear_clip() = 0;

  // The whole picture stretched into the rectangle with a smoothing (halftone) filter.
  virtual void draw_picture(const platform::Bitmap& picture, const Rect& target) = 0;

  // The text's width in the current font.
  std::int32_t text_width(std::string_view text) { return measure_text(text).width; }
};

}  // namespace bs::ui
