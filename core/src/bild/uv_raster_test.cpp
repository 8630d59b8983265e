#include "bild/uv_raster.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Colour = std::array<std::uint8_t, 4>;

// A picture whose pixel i has R = i, G = 2i, B = 3i (so (R + G + B) / 3 = 2i), alpha 255.
RgbaImage counting(std::uint32_t width, std::uint32_t height) {
  RgbaImage image{Bytes(std::size_t{width} * height * 4), width, height};
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
    image.pixels[i * 4] = static_cast<std::uint8_t>(i), image.pixels[i * 4 + 1] = static_cast<std::uint8_t>(2 * i),
    image.pixels[i * 4 + 2] = static_cast<std::uint8_t>(3 * i), image.pixels[i * 4 + 3] = 255;
  return image;
}

UvTriangle uv(float u0, float v0, float u1, float v1, float u2, float v2) { return {{{{u0, v0}, {u1, v1}, {u2, v2}}}}; }

TEST(MeasureUvBrightness, CoverageAndMean) {
  const RgbaImage image = counting(4, 4);
  // The two halves of the square cover every pixel once, however often the diagonal is shared.
  const std::vector<UvTriangle> square = {uv(0, 0, 1, 0, 1, 1), uv(0, 0, 1, 1, 0, 1)};
  const UvBrightness whole = measure_uv_brightness(image, square);
  EXPECT_EQ(whole.count, 16u);
  EXPECT_DOUBLE_EQ(whole.mean, 15.0);  // the mean of 2i over i = 0..15

  // The top-left half: pixel centres with column + row ≤ 3, ten of them.
  const std::vector<UvTriangle> corner = {uv(0, 0, 1, 0, 0, 1)};
  const UvBrightness half = measure_uv_brightness(image, corner);
  EXPECT_EQ(half.count, 10u);
  EXPECT_DOUBLE_EQ(half.mean, 2.0 * (0 + 1 + 2 + 3 + 4 + 5 + 6 + 8 + 9 + 12) / 10);

  // Corners far outside the picture cover only the pixels inside it; the winding does not matter.
  const std::vector<UvTriangle> huge = {uv(-3, -3, -3, 9, 9, -3)};
  EXPECT_EQ(measure_uv_brightness(image, huge).count, 16u);
}

TEST(MeasureUvBrightness, NothingCovered) {
  const std::vector<UvTriangle> line = {uv(0, 0, 0.5f, 0.5f, 1, 1)};
  EXPECT_EQ(measure_uv_brightness(counting(4, 4), line), (UvBrightness{0, 0}));
  EXPECT_EQ(measure_uv_brightness(counting(4, 4), {}), (UvBrightness{0, 0}));
  const std::vector<UvTriangle> square = {uv(0, 0, 1, 0, 1, 1)};
  EXPECT_EQ(measure_uv_brightness(RgbaImage{}, square), (UvBrightness{0, 0}));
  const std::vector<UvTriangle> outside = {uv(2, 2, 3, 2, 2, 3)};
  EXPECT_EQ(measure_uv_brightness(counting(4, 4), outside), (UvBrightness{0, 0}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<UvTriangle> broken = {uv(nan, 0, 1, 0, 1, 1)};
  EXPECT_EQ(measure_uv_brightness(counting(4, 4), broken), (UvBrightness{0, 0}));
}

// A model triangle with the given texture coordinates; model x varies from x0 at corner 0 to
// x1 at corners 1 and 2, y and z are the same everywhere.
ModelTriangle model(std::array<std::array<float, 2>, 3> uvs, float x0, float x1, float y, float z) {
  ModelTriangle t;
  for (std::size_t k = 0; k < 3; ++k) t.corners[k] = {uvs[k][0], uvs[k][1], k == 0 ? x0 : x1, y, z, 0, 0, 1};
  return t;
}

// Two triangles covering the whole sheet, each at one constant model point.
std::vector<ModelTriangle> covering(float x, float y, float z) {
  return {model({{{0, 0}, {1, 0}, {1, 1}}}, x, x, y, z), model({{{0, 0}, {1, 1}, {0, 1}}}, x, x, y, z)};
}

constexpr Colour kUntouched = {1, 2, 3, 4};
constexpr Colour kFill = {96, 14, 16, 255};
constexpr Colour kRim = {52, 8, 10, 255};

Colour painted(const std::vector<ModelTriangle>& triangles, std::uint32_t at_x = 3, std::uint32_t at_y = 3) {
  RgbaImage sheet{Bytes(8 * 8 * 4), 8, 8};
  for (std::size_t i = 0; i < sheet.pixels.size(); i += 4) std::copy(kUntouched.begin(), kUntouched.end(), sheet.pixels.begin() + i);
  paint_red_marking(triangles, sheet);
  const std::uint8_t* p = &sheet.pixels[(at_y * 8 + at_x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(PaintRedMarking, FillRimAndOutside) {
  const struct {
    const char* name;
    float x, y, z;
    Colour expected;
  } cases[] = {
      {"inside", 10.0f, 1.5f, 2.6f, kFill},
      {"near the low x limit", 9.9f, 1.5f, 2.6f, kRim},
      {"near the high z limit", 10.0f, 1.5f, 2.9f, kRim},
      {"below the box", 10.0f, 1.4f, 2.6f, kUntouched},
      {"past z, within the widened prefilter", 10.0f, 1.5f, 3.0f, kUntouched},
      {"wholly at z > 3.12", 10.0f, 1.5f, 3.2f, kUntouched},
  };
  for (const auto& c : cases) EXPECT_EQ(painted(covering(c.x, c.y, c.z)), c.expected) << c.name;
}

TEST(PaintRedMarking, ModelPointIsInterpolated) {
  // Model x runs from 9.5 at the top-left corner to 10.5 at the other corners, so the pixel
  // (c, r) of the 8 × 8 sheet lies at x = 9.5 + (c + r + 1) / 8: only pixels inside 9.86..10.26
  // are painted, those within 0.07 of a limit with the rim.
  const std::vector<ModelTriangle> slope = {model({{{0, 0}, {1, 0}, {0, 1}}}, 9.5f, 10.5f, 1.5f, 2.6f)};
  EXPECT_EQ(painted(slope, 1, 0), kUntouched);  // x 9.75
  EXPECT_EQ(painted(slope, 2, 0), kRim);        // x 9.875
  EXPECT_EQ(painted(slope, 3, 0), kFill);       // x 10.0
  EXPECT_EQ(painted(slope, 4, 1), kRim);        // x 10.25
  EXPECT_EQ(painted(slope, 6, 1), kUntouched);  // x 10.5

  const std::vector<ModelTriangle> line = {model({{{0, 0}, {0.5f, 0.5f}, {1, 1}}}, 10, 10, 1.5f, 2.6f)};
  EXPECT_EQ(painted(line), kUntouched);
}

}  // namespace
}  // namespace bs
