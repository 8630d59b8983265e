#pragma once
// A canvas that hands every call on to another one and keeps the texts drawn through it, in
// paint order: the snapshot mode writes them beside its picture, so that a test or a reviewer
// can read what the window said without reading pixels.

#include <string>
#include <vector>

#include "ui/canvas.h"

namespace bs::ui {

class TextLogCanvas final : public Canvas {
 public:
  explicit TextLogCanvas(Canvas& target) : target_(target) {}

  void fill_rect(const Rect& rect, Colour colour) override { target_.fill_rect(rect, colour); }
  void draw_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colour colour) override {
    target_.draw_line(x0, y0, x1, y1, colour);
  }
  FontHandle create_font(const FontSpec& spec) override { return target_.create_font(spec); }
  void delete_font(FontHandle font) override { target_.delete_font(font); }
  void set_fonts(const FontSet& fonts) override { target_.set_fonts(fonts); }
  void select_font(Font font) override { target_.select_font(font); }
  void draw_text(std::int32_t x, std::int32_t y, std::string_view text, Colour colour) override {
    texts_.emplace_back(text);
    target_.draw_text(x, y, text, colour);
  }
  TextSize measure_text(std::string_view text) override { return target_.measure_text(text); }
  void set_clip(const Rect& rect) override { target_.set_clip(rect); }
  void clear_clip() override { target_.clear_clip(); }
  void draw_picture(const platform::Bitmap& picture, const Rect& target) override {
    target_.draw_picture(picture, target);
  }

  // Every text drawn so far, in the order it was drawn.
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  Canvas& target_;
  std::vector<std::string> texts_;
};

}  // namespace bs::ui
