// The GDI canvas under Wine: colours, lines, clips, fonts and off-screen painting.
#include "platform/gdi_canvas.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "ui/colours.h"
#include "ui/painter.h"

namespace bs::platform {
namespace {

// The pixel (x, y) of a painted section as 0xRRGGBB.
ui::Colour pixel(const Bitmap& section, std::int32_t x, std::int32_t y) {
  const auto bits = section.bits();
  // Rows run from the top with four bytes a pixel, in the order blue, green, red: in a section 20
  // wide, pixel (2, 2) starts at byte (2 * 20 + 2) * 4 = 168.
  const std::size_t at = (static_cast<std::size_t>(y) * section.width() + x) * 4;
  return (ui::Colour{bits[at + 2]} << 16) | (ui::Colour{bits[at + 1]} << 8) | bits[at];
}

TEST(GdiCanvas, FillsAndLinesLandOnTheirPixelsInTheirColours) {
  const auto section = paint_offscreen(20, 10, [](ui::Canvas& canvas) {
    canvas.fill_rect({0, 0, 20, 10}, 0x102030);
    canvas.fill_rect({2, 2, 5, 4}, 0xFFBE3C);
    canvas.draw_line(0, 8, 10, 8, 0x4A8C5C);  // the end point is left out
    canvas.set_clip({12, 0, 20, 10});
    canvas.fill_rect({10, 0, 14, 10}, 0xFF6054);  // only x 12 and 13 are inside the clip
    canvas.clear_clip();
    canvas.fill_rect({19, 9, 20, 10}, 0xBEFFC8);
  });
  ASSERT_TRUE(section);
  EXPECT_EQ(pixel(*section, 0, 0), 0x102030u);
  EXPECT_EQ(pixel(*section, 2, 2), 0xFFBE3Cu);
  EXPECT_EQ(pixel(*section, 4, 3), 0xFFBE3Cu);
  // x 5 is the rectangle's right edge, which the fill leaves out, so the background shows.
  EXPECT_EQ(pixel(*section, 5, 3), 0x102030u);
  EXPECT_EQ(pixel(*section, 0, 8), 0x4A8C5Cu);
  EXPECT_EQ(pixel(*section, 9, 8), 0x4A8C5Cu);
  EXPECT_EQ(pixel(*section, 10, 8), 0x102030u);
  // x 11 lies in the filled rectangle but outside the clip; x 14 below lies in the clip but
  // outside the rectangle.
  EXPECT_EQ(pixel(*section, 11, 5), 0x102030u);
  EXPECT_EQ(pixel(*section, 12, 5), 0xFF6054u);
  EXPECT_EQ(pixel(*section, 13, 5), 0xFF6054u);
  EXPECT_EQ(pixel(*section, 14, 5), 0x102030u);
  // The last pixel of the section, at bytes 796 to 799 of 800.
  EXPECT_EQ(pixel(*section, 19, 9), 0xBEFFC8u);
}

TEST(GdiCanvas, MeasuresAndDrawsInTheFixedPitchFonts) {
  ui::FontSet fonts;
  ui::TextSize one{};
  ui::TextSize four{};
  ui::TextSize small{};
  ui::TextSize bold{};
  // Sizes are taken inside the callback because the canvas and its DC are gone when
  // paint_offscreen returns; the normal and small fonts live on and are deleted below.
  const auto section = paint_offscreen(200, 60, [&](ui::Canvas& canvas) {
    fonts = {canvas.create_font(ui::font_spec(ui::Font::normal, 96)),
             canvas.create_font(ui::font_spec(ui::Font::small, 96)),
             canvas.create_font(ui::font_spec(ui::Font::bold, 96))};
    canvas.set_fonts(fonts);
    canvas.fill_rect({0, 0, 200, 60}, 0x000000);
    canvas.select_font(ui::Font::normal);
    one = canvas.measure_text("M");
    // Six bytes of UTF-8 but four characters, so the width check below fails if bytes are counted
    // instead of converted characters.
    four = canvas.measure_text("M.i\u2588");
    canvas.draw_text(10, 10, "BRISCA", 0xFFFFFF);
    canvas.select_font(ui::Font::small);
    small = canvas.measure_text("M");
    canvas.select_font(ui::Font::bold);
    bold = canvas.measure_text("M");
    // A selected font can be deleted through the canvas: the DC's own font takes its place.
    canvas.delete_font(fonts.bold);
  });
  ASSERT_TRUE(section);
  ASSERT_NE(fonts.normal, 0u);
  EXPECT_GT(one.width, 0);
  EXPECT_EQ(four.width, 4 * one.width);  // one fixed pitch, also for a block character
  EXPECT_LT(small.height, one.height);
  EXPECT_GT(bold.height, one.height);
  // The text was drawn: some pixels of its box are lit, none outside it.
  int lit = 0;
  for (std::int32_t y = 0; y < 60; ++y) {
    for (std::int32_t x = 0; x < 200; ++x) {
      // ClearType may tint the edges of letters, so any colour other than the black background
      // counts as lit.
      if (pixel(*section, x, y) == 0) continue;
      // "BRISCA" has six letters, so in a fixed pitch its box is six times the width of "M",
      // starting at (10, 10).
      EXPECT_TRUE(x >= 10 && x < 10 + 6 * one.width && y >= 10 && y < 10 + one.height) << x << "," << y;
      ++lit;
    }
  }
  EXPECT_GT(lit, 20);
  delete_gdi_font(fonts.normal);
  delete_gdi_font(fonts.small);
  // GetObjectType gives 0 for a handle that names no GDI object. For the bold font this shows that
  // the deletion through the canvas worked although the font was selected.
  EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(fonts.bold)), 0u);
  EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(fonts.normal)), 0u);
}

TEST(GdiCanvas, LeavesTheDcAsItFoundIt) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // The fresh DC's own font and brush are noted before the canvas touches them, to compare with
  // after it is gone.
  const HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
  const HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
  ui::FontHandle made = 0;
  {
    GdiCanvas canvas(reinterpret_cast<std::uintptr_t>(dc));
    made = canvas.create_font(ui::font_spec(ui::Font::normal, 120));
    canvas.set_fonts({made, made, made});
    canvas.select_font(ui::Font::normal);
    canvas.set_clip({0, 0, 5, 5});
    // Makes sure that the font really was swapped; otherwise the comparison after the scope would
    // prove nothing.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), reinterpret_cast<HGDIOBJ>(made));
  }
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
  // OPAQUE is the default of a new DC, while the canvas had set TRANSPARENT.
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  // GetClipRgn copies into a region that must already exist, and returns 0 when the DC has no
  // clip, 1 when it has one.
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(dc, clip), 0);  // no clip region left
  DeleteObject(clip);
  // Deleted only after the canvas has put the DC's own font back, as a selected font cannot be
  // deleted.
  delete_gdi_font(made);
  DeleteDC(dc);
}

// Covers a zero and a negative side; both must give a null section.
TEST(GdiCanvas, OffscreenPaintingRefusesEmptySizes) {
  EXPECT_FALSE(paint_offscreen(0, 10, [](ui::Canvas&) {}));
  EXPECT_FALSE(paint_offscreen(10, -1, [](ui::Canvas&) {}));
}

}  // namespace
}  // namespace bs::platform
