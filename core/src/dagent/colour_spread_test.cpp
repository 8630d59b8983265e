/*
 * Tests spread_colours, which gives uncovered pixels the averaged colour of covered neighbours and
 * leaves alpha alone. A small picture with a worked-out result fixes the rule, uniform and empty
 * pictures check that nothing changes, and random pictures are compared with
 * spread_by_plain_passes, a slow reference that takes the rule literally. The reference gets its
 * starting mask from alpha_mask, so the threshold needs its own test.
 */
#include "dagent/colour_spread.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace bs {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Pixels go in row by row from the top left; the caller must give width * height of them, as the
// count is not checked.
RgbaImage picture(std::uint32_t width, std::uint32_t height, const std::vector<Pixel>& pixels) {
  RgbaImage image{{}, width, height};
  for (const auto& p : pixels) image.pixels.insert(image.pixels.end(), p.begin(), p.end());
  return image;
}

// The rule read plainly: every pass scans every pixel and reads only the state before it.
void spread_by_plain_passes(RgbaImage& image) {
  const std::size_t w = image.width;
  const std::size_t h = image.height;
  std::vector<std::uint8_t> covered = alpha_mask(image.pixels);
  for (;;) {
    // Results wait here until the scan ends. Written at once, a pixel filled in this pass would
    // already feed its right and lower neighbours.
    std::vector<std::pair<std::size_t, Pixel>> noted;
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t i = y * w + x;
        if (covered[i]) continue;
        unsigned sum[3] = {};
        unsigned n = 0;
        // Signed steps let x = 0 give -1, which the range check below drops; diagonal neighbours
        // do not count.
        const std::pair<std::ptrdiff_t, std::ptrdiff_t> steps[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& [dx, dy] : steps) {
          const auto nx = static_cast<std::ptrdiff_t>(x) + dx;
          const auto ny = static_cast<std::ptrdiff_t>(y) + dy;
          if (nx < 0 || ny < 0 || nx >= static_cast<std::ptrdiff_t>(w) || ny >= static_cast<std::ptrdiff_t>(h)) continue;
          const std::size_t j = static_cast<std::size_t>(ny) * w + static_cast<std::size_t>(nx);
          if (!covered[j]) continue;
          for (int c = 0; c < 3; ++c) sum[c] += image.pixels[4 * j + c];
          ++n;
        }
        // The division rounds down: 90, 90 and 7 sum to 187, and 187 / 3 gives 62. The fourth
        // value is a filler that is not copied back.
        if (n) noted.push_back({i, {static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                                    static_cast<std::uint8_t>(sum[2] / n), 0}});
      }
    }
    // An empty pass means that every pixel is covered or that none was to begin with. Any other
    // pass covers at least one more pixel, so the loop ends.
    if (noted.empty()) return;
    for (const auto& [i, p] : noted) {
      std::copy_n(p.begin(), 3, image.pixels.begin() + static_cast<std::ptrdiff_t>(4 * i));
      covered[i] = 1;
    }
  }
}

TEST(AlphaMask, SetAboveFifteen) {
  const RgbaImage image = picture(4, 1, {{9, 9, 9, 0}, {9, 9, 9, 15}, {0, 0, 0, 16}, {0, 0, 0, 255}});
  EXPECT_EQ(alpha_mask(image.pixels), (std::vector<std::uint8_t>{0, 0, 1, 1}));
}

TEST(SpreadColours, GoldenFiveByFive) {
  // Two opaque pixels, one at alpha 16 (covered) and one at alpha 15 (not covered, so its colour
  // is overwritten while its alpha stays).
  std::vector<Pixel> pixels(25, Pixel{0, 0, 0, 0});
  // Indexes read row * 5 + column.
  pixels[1 * 5 + 1] = {90, 30, 200, 255};
  pixels[2 * 5 + 3] = {10, 250, 0, 255};
  pixels[0 * 5 + 4] = {255, 255, 255, 15};
  pixels[4 * 5 + 0] = {7, 7, 7, 16};
  RgbaImage image = picture(5, 5, pixels);
  spread_colours(image);
  // The 62, 22, 135 in the third row comes from pass two: {90, 30, 200} above and to the right and
  // {7, 7, 7} below, all filled in pass one.
  const RgbaImage want = picture(5, 5, {
      {90, 30, 200, 0}, {90, 30, 200, 0},   {90, 30, 200, 0}, {10, 250, 0, 0},   {10, 250, 0, 15},
      {90, 30, 200, 0}, {90, 30, 200, 255}, {90, 30, 200, 0}, {10, 250, 0, 0},   {10, 250, 0, 0},
      {62, 22, 135, 0}, {90, 30, 200, 0},   {10, 250, 0, 0},  {10, 250, 0, 255}, {10, 250, 0, 0},
      {7, 7, 7, 0},     {34, 14, 71, 0},    {10, 250, 0, 0},  {10, 250, 0, 0},   {10, 250, 0, 0},
      {7, 7, 7, 16},    {7, 7, 7, 0},       {7, 7, 7, 0},     {10, 250, 0, 0},   {10, 250, 0, 0},
  });
  EXPECT_EQ(image, want);
}

TEST(SpreadColours, PicturesWithNothingToSpreadStayAsTheyAre) {
  // With one alpha throughout, either no pixel is covered (0, 15) or all are (16, 255), so there
  // is no source or no target.
  for (const std::uint8_t alpha : {std::uint8_t{0}, std::uint8_t{15}, std::uint8_t{16}, std::uint8_t{255}}) {
    RgbaImage image = picture(3, 2, {{1, 2, 3, alpha}, {4, 5, 6, alpha}, {7, 8, 9, alpha},
                                     {10, 11, 12, alpha}, {13, 14, 15, alpha}, {16, 17, 18, alpha}});
    const RgbaImage before = image;
    spread_colours(image);
    EXPECT_EQ(image, before) << int{alpha};
  }
  RgbaImage empty;
  spread_colours(empty);
  EXPECT_EQ(empty, RgbaImage{});
}

TEST(SpreadColours, MatchesPlainPassesOnRandomPictures) {
  // The fixed seed repeats the same pictures on every run, so a reported round can be reproduced.
  std::mt19937 random(41);
  for (int round = 0; round < 60; ++round) {
    const auto w = static_cast<std::uint32_t>(1 + random() % 23);
    const auto h = static_cast<std::uint32_t>(1 + random() % 17);
    const unsigned opaque_share = random() % 100;  // from almost none to almost all
    RgbaImage image{{}, w, h};
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
      // Covered pixels get an alpha of 16 to 255, the others 0 to 15, so both sides of the
      // threshold turn up.
      const auto alpha = static_cast<std::uint8_t>(random() % 100 < opaque_share ? 16 + random() % 240 : random() % 16);
      image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                               static_cast<std::uint8_t>(random()), alpha});
    }
    RgbaImage want = image;
    spread_by_plain_passes(want);
    spread_colours(image);
    ASSERT_EQ(image, want) << w << "x" << h << " round " << round;
  }
}

}  // namespace
}  // namespace bs
