/*
 * Rasterises triangles by testing pixel centres against barycentric weights. Both public functions
 * scale texture coordinates to pixels, skip triangles of almost no area, clip the bounding box to
 * the picture and test the centres inside it. The brightness path collects the coverage of the
 * whole list in a mask before it reads a colour, so overlaps count once. The painting path writes
 * straight into the sheet, so list order decides overlaps. Neither checks that the pixel vector
 * holds width * height * 4 bytes; the caller must ensure it.
 */
#include "bild/uv_raster.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace bs {
namespace {

struct PixelRange {
  std::uint32_t first;
  std::uint32_t last;
};

// The pixels from floor(least), raised to 0, to ceil(greatest), lowered to size − 1; nothing
// when that is empty (or a coordinate is not a number).
template <typename Real>
std::optional<PixelRange> pixel_range(Real least, Real greatest, std::uint32_t size) {
  // Clamping must precede the casts below, because converting a negative or too large value to an
  // unsigned integer is undefined. Argument order matters too: std::max and std::min return a NaN
  // given first, which the negated test then rejects. With size 4, the span −3 to 9 becomes 0..3,
  // both ends included.
  const Real first = std::max(std::floor(least), Real{0});
  // Subtracting after the conversion turns size 0 into −1 and so an empty range; unsigned
  // arithmetic would wrap.
  const Real last = std::min(std::ceil(greatest), static_cast<Real>(size) - 1);
  if (!(first <= last)) return std::nullopt;
  return PixelRange{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)};
}

template <typename Real>
struct Point {
  Real x, y;
};

template <typename Real>
std::optional<std::array<PixelRange, 2>> bounding_pixels(const std::array<Point<Real>, 3>& p, std::uint32_t width,
                                                         std::uint32_t height) {
  const auto columns = pixel_range(std::min({p[0].x, p[1].x, p[2].x}), std::max({p[0].x, p[1].x, p[2].x}), width);
  const auto rows = pixel_range(std::min({p[0].y, p[1].y, p[2].y}), std::max({p[0].y, p[1].y, p[2].y}), height);
  if (!columns || !rows) return std::nullopt;
  return std::array<PixelRange, 2>{*columns, *rows};
}

std::size_t pixel_offset(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  // Widening y first keeps the product out of 32-bit arithmetic where size_t is larger. In a
  // picture 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
  return (std::size_t{y} * image.width + x) * 4;
}

// Flags the pixels whose centres the triangle covers.
void cover(const UvTriangle& triangle, std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& mask) {
  std::array<Point<double>, 3> p;
  for (std::size_t k = 0; k < 3; ++k)
    p[k] = {static_cast<double>(triangle.corners[k][0]) * width, static_cast<double>(triangle.corners[k][1]) * height};
  // Twice the signed area in square pixels. Its sign follows the winding and cancels in the
  // divisions below, so either winding works.
  const double d = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
  if (std::abs(d) < 1e-9) return;
  const auto range = bounding_pixels(p, width, height);
  if (!range) return;
  for (std::uint32_t r = (*range)[1].first; r <= (*range)[1].last; ++r)
    for (std::uint32_t c = (*range)[0].first; c <= (*range)[0].last; ++c) {
      const double qx = c + 0.5, qy = r + 0.5;
      const double s = ((p[2].y - p[0].y) * (qx - p[0].x) - (qy - p[0].y) * (p[2].x - p[0].x)) / d;
      const double t = ((p[1].x - p[0].x) * (qy - p[0].y) - (qx - p[0].x) * (p[1].y - p[0].y)) / d;
      // s and t weigh corners 1 and 2. For pixel corners (0, 0), (4, 0), (0, 4), the centre (3.5,
      // 0.5) gives 0.875 + 0.125 = 1, right on the edge, where the tolerance absorbs rounding.
      if (s >= -0.001 && t >= -0.001 && s + t <= 1.001) mask[std::size_t{r} * width + c] = 1;
    }
}

constexpr std::array<std::uint8_t, 4> kRimColour = {52, 8, 10, 255};
constexpr std::array<std::uint8_t, 4> kFillColour = {96, 14, 16, 255};

// The marking box widened by 0.2 in x and z: a triangle wholly outside it cannot reach the box.
bool may_reach_marking(const ModelTriangle& triangle) {
  const auto& c = triangle.corners;
  const auto least = [&](float MeshCorner::*field) { return std::min({c[0].*field, c[1].*field, c[2].*field}); };
  const auto greatest = [&](float MeshCorner::*field) { return std::max({c[0].*field, c[1].*field, c[2].*field}); };
  // These limits derive from the box in paint_triangle (2.32 − 0.2 = 2.12, 10.26 + 0.2 = 10.46)
  // and must move with it. The y limit has no margin.
  return least(&MeshCorner::z) <= 3.12f && greatest(&MeshCorner::z) >= 2.12f && greatest(&MeshCorner::x) >= 9.66f &&
         least(&MeshCorner::x) <= 10.46f && greatest(&MeshCorner::y) >= 1.45f;
}

void paint_triangle(const ModelTriangle& triangle, RgbaImage& sheet) {
  const auto& c = triangle.corners;
  const float side = static_cast<float>(sheet.width);
  std::array<Point<float>, 3> p;
  for (std::size_t k = 0; k < 3; ++k) p[k] = {c[k].u * side, c[k].v * side};
  const float d = (p[0].y - p[2].y) * (p[2].x - p[1].x) + (p[0].x - p[2].x) * (p[1].y - p[2].y);
  if (std::abs(d) < 1e-9f) return;
  const auto range = bounding_pixels(p, sheet.width, sheet.height);
  if (!range) return;
  for (std::uint32_t r = (*range)[1].first; r <= (*range)[1].last; ++r)
    for (std::uint32_t col = (*range)[0].first; col <= (*range)[0].last; ++col) {
      const float qx = static_cast<float>(col) + 0.5f, qy = static_cast<float>(r) + 0.5f;
      const float w0 = ((p[1].y - p[2].y) * (qx - p[2].x) + (p[2].x - p[1].x) * (qy - p[2].y)) / d;
      const float w1 = ((p[2].y - p[0].y) * (qx - p[2].x) + (p[0].x - p[2].x) * (qy - p[2].y)) / d;
      const float w2 = 1.0f - w0 - w1;
      // A slightly negative weight admits centres just outside an edge, so the model point below
      // may be extrapolated a little beyond the corners.
      if (w0 < -0.02f || w1 < -0.02f || w2 < -0.02f) continue;
      const auto at = [&](float MeshCorner::*field) { return w0 * c[0].*field + w1 * c[1].*field + w2 * c[2].*field; };
      const float x = at(&MeshCorner::x), y = at(&MeshCorner::y), z = at(&MeshCorner::z);
      // Written as a negated conjunction so that a NaN coordinate also skips the pixel.
      if (!(x >= 9.86f && x <= 10.26f && y >= 1.45f && z >= 2.32f && z <= 2.92f)) continue;
      // Only x and z have a rim: x 9.9 is 0.04 from its limit and gets the rim colour, while y
      // just above 1.45 does not.
      const bool rim = z - 2.32f < 0.08f || 2.92f - z < 0.08f || x - 9.86f < 0.07f || 10.26f - x < 0.07f;
      const auto& colour = rim ? kRimColour : kFillColour;
      std::copy(colour.begin(), colour.end(), sheet.pixels.begin() + static_cast<std::ptrdiff_t>(pixel_offset(sheet, col, r)));
    }
}

}  // namespace

UvBrightness measure_uv_brightness(const RgbaImage& image, std::span<const UvTriangle> triangles) {
  if (image.width == 0 || image.height == 0) return {};
  std::vector<std::uint8_t> mask(std::size_t{image.width} * image.height, 0);
  for (const UvTriangle& triangle : triangles) cover(triangle, image.width, image.height, mask);
  UvBrightness out;
  double sum = 0;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == 0) continue;
    const std::uint8_t* p = &image.pixels[i * 4];
    // The bytes are added as int, so the sum of up to 765 does not wrap.
    sum += (p[0] + p[1] + p[2]) / 3.0;
    ++out.count;
  }
  if (out.count > 0) out.mean = sum / static_cast<double>(out.count);
  return out;
}

void paint_red_marking(std::span<const ModelTriangle> triangles, RgbaImage& sheet) {
  if (sheet.width == 0 || sheet.height == 0) return;
  for (const ModelTriangle& triangle : triangles)
    if (may_reach_marking(triangle)) paint_triangle(triangle, sheet);
}

}  // namespace bs
