#include "bild/image_filters.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture whose red channel holds the given values row by row; green, blue and alpha fixed.
RgbaImage reds(std::uint32_t width, std::uint32_t height, const Bytes& red) {
  RgbaImage image{Bytes(std::size_t{width} * height * 4), width, height};
  for (std::size_t i = 0; i < red.size(); ++i) {
    image.pixels[i * 4] = red[i];
    image.pixels[i * 4 + 1] = 40;
    image.pixels[i * 4 + 2] = 50;
    image.pixels[i * 4 + 3] = 200;
  }
  return image;
}

Bytes red_of(const RgbaImage& image) {
  Bytes out;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) out.push_back(image.pixels[i]);
  return out;
}

TEST(HalveImage, SizesAndSourcePixels) {
  // 5 × 3: columns 0 to 3 and rows 0 and 1 make the 2 × 1 result; column 4 and row 2 are lost.
  const RgbaImage odd = reds(5, 3, {0, 4, 8, 12, 99, 16, 20, 24, 28, 99, 99, 99, 99, 99, 99});
  const RgbaImage halved = halve_image(odd);
  EXPECT_EQ(halved.width, 2u);
  EXPECT_EQ(halved.height, 1u);
  EXPECT_EQ(red_of(halved), (Bytes{(0 + 4 + 16 + 20) / 4, (8 + 12 + 24 + 28) / 4}));
  EXPECT_EQ(halved.pixels[1], 40);
  EXPECT_EQ(halved.pixels[3], 200);

  const RgbaImage one = reds(1, 1, {77});
  EXPECT_EQ(halve_image(one), one);

  const RgbaImage column = halve_image(reds(1, 4, {10, 20, 30, 41}));
  EXPECT_EQ(column.width, 1u);
  EXPECT_EQ(column.height, 2u);
  EXPECT_EQ(red_of(column), (Bytes{15, 35}));  // (30 + 41) / 2 = 35.5 rounds down
}

TEST(HalveImage, MeansRoundDown) {
  EXPECT_EQ(red_of(halve_image(reds(2, 2, {255, 255, 255, 254}))), Bytes{254});
}

TEST(ResizeImage, HalvingTakesTheMeansRoundedHalfAwayFromZero) {
  // Each 2 × 2 group of the 4 × 4 source holds one case: 0.25, 0.75 and 0.5 give 0, 1 and 1.
  const RgbaImage source = reds(4, 4, {0, 1, 1, 1,  //
                                       0, 0, 1, 0,  //
                                       1, 1, 9, 9,  //
                                       0, 0, 9, 9});
  const RgbaImage out = resize_image(source, 2, 2);
  EXPECT_EQ(out.width, 2u);
  EXPECT_EQ(out.height, 2u);
  EXPECT_EQ(red_of(out), (Bytes{0, 1, 1, 9}));
  EXPECT_EQ(out.pixels[3], 200);
}

TEST(ResizeImage, EdgesAndEmptyTargets) {
  const RgbaImage one = reds(1, 1, {42});
  const RgbaImage grown = resize_image(one, 3, 5);
  EXPECT_EQ(grown.width, 3u);
  EXPECT_EQ(grown.height, 5u);
  for (std::size_t i = 0; i < grown.pixels.size(); i += 4) EXPECT_EQ(grown.pixels[i], 42);

  // The first column is 1.25 × 0 − 0.25 × 100, limited to 0; the last repeats the edge pixel.
  EXPECT_EQ(red_of(resize_image(reds(2, 1, {0, 100}), 4, 1)), (Bytes{0, 25, 75, 100}));

  const RgbaImage empty = resize_image(one, 0, 7);
  EXPECT_EQ(empty.width, 0u);
  EXPECT_EQ(empty.height, 7u);
  EXPECT_TRUE(empty.pixels.empty());
}

TEST(RenormaliseNormalMap, ExamplesOfThePart) {
  struct Case {
    std::uint8_t in[3];
    std::uint8_t out[3];
  };
  const Case cases[] = {
      {{255, 128, 128}, {255, 128, 128}}, {{128, 128, 255}, {128, 128, 255}}, {{128, 128, 191}, {129, 129, 255}},
      {{128, 128, 128}, {201, 201, 201}}, {{127, 127, 127}, {54, 54, 54}},
  };
  for (const Case& c : cases) {
    RgbaImage image{{c.in[0], c.in[1], c.in[2], 17}, 1, 1};
    renormalise_normal_map(image);
    EXPECT_EQ(image.pixels, (Bytes{c.out[0], c.out[1], c.out[2], 17}))
        << int{c.in[0]} << "," << int{c.in[1]} << "," << int{c.in[2]};
  }
}

TEST(DeblockImage, SoftensSeamsBelowTheThreshold) {
  const RgbaImage soft = reds(8, 1, {100, 100, 100, 100, 110, 110, 110, 110});
  EXPECT_EQ(red_of(deblock_image(soft, 22)), (Bytes{100, 100, 100, 102, 107, 110, 110, 110}));
  const RgbaImage edge = reds(8, 1, {100, 100, 100, 100, 130, 130, 130, 130});
  EXPECT_EQ(deblock_image(edge, 22), edge);

  RgbaImage small = reds(4, 4, {0, 50, 0, 50, 50, 0, 50, 0, 0, 50, 0, 50, 50, 0, 50, 0});
  EXPECT_EQ(deblock_image(small, 255), small);
}

TEST(DeblockImage, AlphaIsSoftenedAndPassesReadTheInput) {
  // 5 × 5, all red 100 and alpha 200 but (4, 2) and (4, 4): red 110, alpha 180.
  RgbaImage image = reds(5, 5, Bytes(25, 100));
  auto at = [](std::uint32_t x, std::uint32_t y) { return (y * 5 + x) * 4; };
  for (const std::uint32_t y : {2u, 4u}) {
    image.pixels[at(4, y)] = 110;
    image.pixels[at(4, y) + 3] = 180;
  }
  const RgbaImage out = deblock_image(image, 22);
  // Row 2 has no row seam: the column seam pair (3, 2), (4, 2) keeps the first pass's values,
  // alpha included (m = 190).
  EXPECT_EQ(out.pixels[at(3, 2)], 102);
  EXPECT_EQ(out.pixels[at(4, 2)], 107);
  EXPECT_EQ(out.pixels[at(3, 2) + 3], 195);
  EXPECT_EQ(out.pixels[at(4, 2) + 3], 185);
  // Row 4 lies on a row seam: the second pass softens (3, 3), (3, 4) from the input (both 100)
  // and so overwrites the 102 that the first pass gave (3, 4); (4, 3), (4, 4) come out as from
  // the first pass because they are computed from input pixels too.
  EXPECT_EQ(out.pixels[at(3, 4)], 100);
  EXPECT_EQ(out.pixels[at(3, 4) + 3], 200);
  EXPECT_EQ(out.pixels[at(4, 3)], 102);
  EXPECT_EQ(out.pixels[at(4, 4)], 107);
  EXPECT_EQ(out.pixels[at(4, 4) + 3], 185);
}

}  // namespace
}  // namespace bs
