#pragma once
// Client-area geometry of the window: rectangles, colours, design pixels, and the one
// conversion of float sizes to pixels.

#include <cstdint>

namespace bs::ui {

// Left, top, right, bottom in client pixels; right and bottom are exclusive.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
  bool contains(std::int32_t x, std::int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }

  friend bool operator==(const Rect&, const Rect&) = default;
};

// 0xRRGGBB, as the colours are written (#RRGGBB); GDI's 0x00BBGGRR is the canvas's business.
using Colour = std::uint32_t;

// The layout is drawn for an 880 x 800 client and scaled by the UI unit u (96 at that size):
// a length of k design pixels is k*u/96, truncated toward zero, each term on its own.
constexpr std::int32_t design_px(std::int32_t k, std::int32_t ui_unit) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(k) * ui_unit / 96);
}

// A float size in whole pixels: truncated toward zero, saturating at the i32 range, NaN as 0. A
// plain cast is undefined for NaN and out-of-range values, and scale factors of pictures with a
// zero or huge side give exactly those.
std::int32_t saturate_to_i32(double value);

}  // namespace bs::ui
