#pragma once
// A canvas that records every drawing call instead of drawing, with a fixed-pitch font whose
// metrics the test sets: a text is as wide as its characters (Unicode scalar values) times the
// font's character width. Tests of the drawing kit and of the painter read the calls back.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/canvas.h"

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

class RecordingCanvas : public Canvas {
 public:
  explicit RecordingCanvas(FontMetrics normal = {}, FontMetrics small = {}, FontMetrics bold = {});

  void fill_rect(const Rect& rect, Colour colour) override;
  void draw_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colour colour) override;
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

 private:
  const FontMetrics& metrics() const;

  FontMetrics fonts_[3];
  Font font_ = Font::normal;
  std::vector<DrawCall> calls_;
};

}  // namespace bs::ui
