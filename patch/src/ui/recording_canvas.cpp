/*
 * Each drawing call is appended to one list in the order it arrives, and text is measured by
 * arithmetic, so painting code can run and be compared without a screen. The selected font is
 * shared state: it is stored with each text call and also decides what a measurement returns. When
 * a canvas measures in proportion to its fonts, a font has to be created, handed over in the font
 * set and selected before its height counts; until then the fixed metrics answer.
 */
#include "ui/recording_canvas.h"

#include <cmath>
#include <cstdlib>
#include <ostream>

#include <fmt/format.h>

#include "text/utf8.h"

namespace bs::ui {

RecordingCanvas::RecordingCanvas(FontMetrics normal, FontMetrics small, FontMetrics bold)
    : fonts_{normal, small, bold} {}

RecordingCanvas RecordingCanvas::proportional(double em_width) {
  RecordingCanvas canvas;
  canvas.em_width_ = em_width;
  return canvas;
}

FontMetrics RecordingCanvas::metrics() const {
  // Used as an index here and below, so the values of Font must run normal, small, bold from 0,
  // the order of both arrays.
  const FontMetrics& fixed = fonts_[static_cast<std::size_t>(font_)];
  if (em_width_ <= 0) return fixed;
  const FontHandle handles[] = {fonts_in_use_.normal, fonts_in_use_.small, fonts_in_use_.bold};
  const FontHandle handle = handles[static_cast<std::size_t>(font_)];
  // Handles count from 1, so 0 means an empty slot and handle k is entry k - 1.
  if (handle == 0 || handle > fonts_made_.size()) return fixed;
  const double height = std::abs(fonts_made_[handle - 1].height);
  return {static_cast<std::int32_t>(std::lround(height * em_width_)),
          static_cast<std::int32_t>(std::lround(height * 1.17))};
}

void RecordingCanvas::fill_rect(const Rect& rect, Colour colour) {
  calls_.push_back({.kind = DrawCall::Kind::fill, .rect = rect, .colour = colour});
}

void RecordingCanvas::draw_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colour colour) {
  calls_.push_back({.kind = DrawCall::Kind::line, .rect = {x0, y0, x1, y1}, .colour = colour});
}

FontHandle RecordingCanvas::create_font(const FontSpec& spec) {
  fonts_made_.push_back(spec);
  return fonts_made_.size();
}

// The entry in fonts_made_ stays, because removing it would shift the handles of later fonts.
void RecordingCanvas::delete_font(FontHandle font) { fonts_deleted_.push_back(font); }

void RecordingCanvas::set_fonts(const FontSet& fonts) { fonts_in_use_ = fonts; }

void RecordingCanvas::select_font(Font font) { font_ = font; }

void RecordingCanvas::draw_text(std::int32_t x, std::int32_t y, std::string_view text, Colour colour) {
  calls_.push_back(
      {.kind = DrawCall::Kind::text, .rect = {x, y, x, y}, .colour = colour, .text = std::string(text), .font = font_});
}

TextSize RecordingCanvas::measure_text(std::string_view text) {
  // Counts code points, not bytes: a two-byte "é" is one character wide.
  const auto characters = static_cast<std::int32_t>(utf32_from_utf8(text).size());
  return {characters * metrics().char_width, metrics().line_height};
}

void RecordingCanvas::set_clip(const Rect& rect) { calls_.push_back({.kind = DrawCall::Kind::clip, .rect = rect}); }

void RecordingCanvas::clear_clip() { calls_.push_back({.kind = DrawCall::Kind::unclip}); }

void RecordingCanvas::draw_picture(const platform::Bitmap& picture, const Rect& target) {
  calls_.push_back({.kind = DrawCall::Kind::picture,
                    .rect = target,
                    .picture_width = picture.width(),
                    .picture_height = picture.height()});
}

void PrintTo(const DrawCall& call, std::ostream* os) {
  // Indexed by kind, so the order must match DrawCall::Kind.
  constexpr const char* kKinds[] = {"fill", "line", "text", "clip", "unclip", "picture"};
  *os << fmt::format("{{{} ({}, {}, {}, {}) #{:06X}", kKinds[static_cast<std::size_t>(call.kind)], call.rect.left,
                     call.rect.top, call.rect.right, call.rect.bottom, call.colour);
  if (call.kind == DrawCall::Kind::text) *os << fmt::format(" \"{}\" font {}", call.text, static_cast<int>(call.font));
  if (call.kind == DrawCall::Kind::picture) *os << fmt::format(" {} x {}", call.picture_width, call.picture_height);
  *os << "}";
}

void PrintTo(const TextLine& line, std::ostream* os) { *os << fmt::format("{{\"{}\" #{:06X}}}", line.text, line.colour); }

std::vector<DrawCall> RecordingCanvas::texts() const {
  std::vector<DrawCall> out;
  for (const DrawCall& call : calls_) {
    if (call.kind == DrawCall::Kind::text) out.push_back(call);
  }
  return out;
}

}  // namespace bs::ui
