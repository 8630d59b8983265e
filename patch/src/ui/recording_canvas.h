#pragma once
// A canvas that records every drawing call instead of drawing, with a fixed-pitch font whose
// metrics the test sets: a text is as wide as its characters (Unicode scalar values) times the
// font's character width. Tests of the drawing kit and of the painter read the calls back, and
// the fonts made and deleted.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "ui/canvas.h"
#include "ui/draw_kit.h"

namespace bs::ui {

struct FontMetrics {
  std::int32_t char_width = 8;
  std::int32_t line_height = 16;
};

// One recorded call. Only the members that the kind uses are set.
struct DrawCall {
  enum class Kind : std::uint8_t { fill, line, text, clip, unclip, picture };
  Kind kind = Kind::fill;
  Rect rect{};         // fill, clip, picture target; a line as (x0, y0, x1, y1); a text at (left, top)
  Colour colour = 0;   // fill, line, text
  std::string text{};  // text
  Font font = Font::normal;  // text: the font it was drawn in
  std::int32_t picture_width = 0;   // picture
  std::int32_t picture_height = 0;  // picture

  friend bool operator==(const DrawCall&, const DrawCall&) = default;
};

// How a test failure shows a call: its kind, rectangle, colour and text.
void PrintTo(const DrawCall& call, std::ostream* os);

// How a test failure shows a line of text: its text and colour.
void PrintTo(const TextLine& line, std::ostream* os);

class RecordingCanvas : public Canvas {
 public:
  explicit RecordingCanvas(FontMetrics normal = {}, FontMetrics small = {}, FontMetrics bold = {});

  // A canvas whose fonts measure as a real fixed-pitch face would: a character is as wide as
  // `em_width` times the character height the font was made with, rounded, and as high as
  // 1.17 times it (0.55 is about Consolas, 0.6 about DejaVu Sans Mono). A font slot without a
  // font made by this canvas measures as the fixed metrics given.
  static RecordingCanvas proportional(double em_width);

  void fill_rect(const Rect& rect, Colour colour) override;
  void draw_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colour colour) override;
  FontHandle create_font(const FontSpec& spec) override;
  void delete_font(FontHandle font) override;
  void set_fonts(const FontSet& fonts) override;
  void select_font(Font font) override;
  void draw_text(std::int32_t x, std::int32_t y, std::string_view text, Colour colour) override;
  TextSize measure_text(std::string_view text) override;
  void set_clip(const Rect& rect) override;
  void clear_clip() override;
  void draw_picture(const platform::Bitmap& picture, const Rect& target) override;

  const std::vector<DrawCall>& calls() const { return calls_; }
  // The text calls alone, in order.
  std::vector<DrawCall> texts() const;
  void clear() { calls_.clear(); }

  // The fonts made, in order (the handle of the k-th is k + 1, counted over the canvas's life),
  // and the handles deleted.
  const std::vector<FontSpec>& fonts_made() const { return fonts_made_; }
  const std::vector<FontHandle>& fonts_deleted() const { return fonts_deleted_; }
  // The fonts last handed over by set_fonts.
  const FontSet& fonts_in_use() const { return fonts_in_use_; }

 private:
  FontMetrics metrics() const;

  FontMetrics fonts_[3];
  double em_width_ = 0;  // 0: the fixed metrics
  Font font_ = Font::normal;
  std::vector<DrawCall> calls_;
  std::vector<FontSpec> fonts_made_;
  std::vector<FontHandle> fonts_deleted_;
  FontSet fonts_in_use_;
};

}  // namespace bs::ui
