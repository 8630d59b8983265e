/*
 * Checks the PNG writer by passing its output through decode_png. The first test runs through the
 * table of forms, plain and interlaced, and expects either a picture of the right size or the
 * known refusal; the others cover palette alpha and forms that the writer itself must reject.
 */
#include "testkit/png_writer.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "bild/png.h"

namespace bs::testkit {
namespace {

struct Form {
  std::uint8_t colour;
  std::uint8_t depth;
};
constexpr Form kForms[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                           {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

TEST(PngWriter, EveryFormReadsOrIsRefusedAsSixteenBitGrey) {
  for (const Form f : kForms) {
    for (const bool interlaced : {false, true}) {
      const std::string what = fmt::format("colour {} depth {} interlaced {}", f.colour, f.depth, interlaced);
      auto image = decode_png(make_png({.width = 11, .height = 7, .colour_type = f.colour, .depth = f.depth,
                                        .interlaced = interlaced}));
      // The decoder refuses 16-bit grey with and without alpha, and both cases give the same text,
      // which names GrayscaleAlpha.
      if ((f.colour == 0 || f.colour == 4) && f.depth == 16) {
        ASSERT_FALSE(image) << what;
        EXPECT_EQ(image.error(), "PNG-Form GrayscaleAlpha/Sixteen kann ich nicht lesen") << what;
        continue;
      }
      ASSERT_TRUE(image) << what << ": " << image.error();
      EXPECT_EQ(image->width, 11u) << what;
      EXPECT_EQ(image->height, 7u) << what;
      EXPECT_EQ(image->pixels.size(), 11u * 7u * 4u) << what;
    }
  }
}

TEST(PngWriter, PaletteTransparencyGivesTheTablesAlphaValues) {
  auto image = decode_png(make_png({.width = 16, .height = 16, .colour_type = 3, .depth = 2, .transparency = true}));
  ASSERT_TRUE(image) << image.error();
  std::set<int> alphas;
  // Alpha is the fourth byte of each pixel, hence the start at 3.
  for (std::size_t i = 3; i < image->pixels.size(); i += 4) alphas.insert(image->pixels[i]);
  for (const int alpha : alphas) EXPECT_TRUE(alpha == 255 || alpha == 226 || alpha == 197 || alpha == 168) << alpha;
  // More than one value must turn up; a decoder that ignored tRNS and made everything opaque would
  // pass the check above.
  EXPECT_GT(alphas.size(), 1u);
}

TEST(PngWriter, RefusesFormsThePngFormatHasNot) {
  // RGB allows depths 8 and 16, so 4 fails the depth check; RGBA at depth 8 passes it and fails
  // later, at the tRNS step.
  EXPECT_THROW(make_png({.colour_type = 2, .depth = 4}), std::invalid_argument);
  EXPECT_THROW(make_png({.colour_type = 6, .depth = 8, .transparency = true}), std::invalid_argument);
}

}  // namespace
}  // namespace bs::testkit
