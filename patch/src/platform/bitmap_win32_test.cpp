// GDI+ decoding and GDI drawing of pictures, run under Wine in the Windows build.
#include "platform/bitmap.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "bild/png.h"
#include "ui/picture_pack.h"
#include "ui/preview_pictures.h"

namespace bs::platform {
namespace {

using Pixel = std::array<int, 3>;  // R, G, B

// Stretches the bitmap onto a fresh DIB section of width x height through a memory DC, the way
// the window draws, and gives the section's pixels.
std::vector<Pixel> drawn(const Bitmap& bitmap, std::int32_t width, std::int32_t height) {
  auto target = create_dib_section(width, height);
  EXPECT_TRUE(target);
  if (!target) return {};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HBITMAP>(target->handle()));
  draw_bitmap_stretched(reinterpret_cast<std::uintptr_t>(dc), bitmap, 0, 0, width, height);
  GdiFlush();
  std::vector<Pixel> pixels;
  const auto bits = target->bits();
  for (std::size_t i = 0; i + 3 < bits.size(); i += 4) pixels.push_back({bits[i + 2], bits[i + 1], bits[i]});
  SelectObject(dc, previous);
  DeleteDC(dc);
  return pixels;
}

void expect_near(const Pixel& actual, const Pixel& expected, int tolerance) {
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_LE(std::abs(actual[i] - expected[i]), tolerance)
        << "channel " << i << ": " << actual[i] << " instead of about " << expected[i];
  }
}

TEST(GdiplusPictures, DecodesAPngAndDrawsIt) {
  ASSERT_TRUE(start_gdip_once());
  EXPECT_TRUE(start_gdip_once());
  const RgbaImage image{{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 20, 40, 60, 255, 200, 100, 50, 255,
                         255, 255, 255, 255},
                        3, 2};
  const auto png = encode_png(image).value();
  const auto bitmap = decode_picture_gdip(png);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->width(), 3);
  EXPECT_EQ(bitmap->height(), 2);
  EXPECT_EQ(drawn(*bitmap, 3, 2),
            (std::vector<Pixel>{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {20, 40, 60}, {200, 100, 50}, {255, 255, 255}}));

  const auto solid = decode_picture_gdip(encode_png(RgbaImage{{30, 160, 90, 255}, 1, 1}).value());
  ASSERT_TRUE(solid);
  for (const Pixel& pixel : drawn(*solid, 7, 5)) expect_near(pixel, {30, 160, 90}, 2);

  const std::uint8_t not_a_picture[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(decode_picture_gdip(not_a_picture));
  EXPECT_FALSE(decode_picture_gdip({}));
}

TEST(GdiplusPictures, DecodesABuiltInJpegAndDrawsIt) {
  const auto jpeg = ui::find_packed_picture(ui::embedded_picture_pack(), ui::PictureTable::colour_jpegs, "pistole_neu");
  ASSERT_TRUE(jpeg);
  const auto bitmap = decode_picture_gdip(*jpeg);
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->width(), 640);
  ASSERT_EQ(bitmap->height(), 480);
  const auto pixels = drawn(*bitmap, 640, 480);
  ASSERT_EQ(pixels.size(), 640u * 480u);
  // The pistol card's amber header strip, and its dark body.
  expect_near(pixels[40 * 640 + 320], {52, 43, 16}, 12);
  expect_near(pixels[300 * 640 + 60], {8, 15, 10}, 12);
}

TEST(GdiplusPictures, TheWindowLoadsTheBuiltInPictures) {
  ui::UiState state;
  state.launcher.preview_green = false;
  // In the colour view the pistol comes from its JPEG: the header strip is amber, not green.
  const ui::Picture pistol = ui::load_picture(state, "pistole_neu");
  ASSERT_TRUE(pistol);
  const Pixel header = drawn(*pistol, 640, 480)[40 * 640 + 320];
  EXPECT_GT(header[0], header[1] + 4);

  const ui::Picture band = ui::load_picture(state, ui::kHeaderBandPicture);
  ASSERT_TRUE(band);
  EXPECT_EQ(band->width(), 1760);
  EXPECT_EQ(band->height(), 152);
  const ui::Picture emblem = ui::load_picture(state, ui::kEmblemPicture);
  ASSERT_TRUE(emblem);
  EXPECT_EQ(emblem->width(), 232);
  const ui::Picture gallery = ui::load_picture(state, "gal_orig_A_ov");
  ASSERT_TRUE(gallery);
  EXPECT_EQ(gallery->width(), 840);
  EXPECT_EQ(gallery->height(), 630);
  EXPECT_EQ(state.picture_cache.size(), 4u);
}

}  // namespace
}  // namespace bs::platform
