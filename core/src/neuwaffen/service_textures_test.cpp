/*
 * Tests the sheet builder on real PNG files in a temporary folder, using flat colours so that each
 * expected pixel can be worked out by hand. The fixture writes a complete set of pictures before
 * each test; a test then overwrites or removes files, or replaces a current sheet, and calls
 * build(). The checks cover tile placement, colour arithmetic, fitting, and which failure is
 * reported first. A separate test without the fixture checks the error text of the PNG loader.
 */
#include "neuwaffen/service_textures.h"

#include <gtest/gtest.h>

#include <map>

#include "bild/image_filters.h"
#include "bild/png.h"
#include "testkit/files.h"
#include "testkit/pictures.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

using KitColour = testkit::Colour;

// The user's pictures, one flat colour each; the magazine has no emission picture.
std::map<std::string, KitColour> service_pictures() {
  // The body's base alpha of 200 differs from the usual 255, which shows that alpha survives the
  // emission step. The metallic and roughness pairs are opposite extremes, so the two parts give
  // clearly different specular tiles.
  return {
      {"ServicePistol_Body_BaseColor.png", {100, 20, 30, 200}},
      {"ServicePistol_Body_Emission.png", {255, 255, 255, 255}},
      {"ServicePistol_Magazine_BaseColor.png", {40, 50, 60, 255}},
      {"ServicePistol_Body_Normal.png", {7, 0, 250, 255}},
      {"ServicePistol_Magazine_Normal.png", {7, 200, 250, 255}},
      {"ServicePistol_Body_Metallic.png", {255, 0, 0, 255}},
      {"ServicePistol_Body_Roughness.png", {0, 0, 0, 255}},
      {"ServicePistol_Magazine_Metallic.png", {0, 0, 0, 255}},
      {"ServicePistol_Magazine_Roughness.png", {255, 0, 0, 255}},
  };
}

class ServiceTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pictures are only 16 × 16, so each one has to be enlarged to fill its 1024 tile.
    for (const auto& [name, colour] : service_pictures())
      ASSERT_TRUE(save_png(folder_.path() / name, testkit::flat_picture(16, 16, colour)));
  }

  // Reads the folder and the three members at the time of the call, so a test makes its changes
  // first.
  std::expected<PictureSheets, std::string> build() { return build_service_textures(folder_.path(), d_, n_, s_); }

  testkit::TempDir folder_{"service-pistol"};
  // Three different edges on purpose: 512 must be enlarged to the 1024 tile, 2048 reduced, and
  // 1024 already fits.
  RgbaImage d_ = testkit::flat_picture(512, 512, {11, 12, 13, 255});
  RgbaImage n_ = testkit::flat_picture(2048, 2048, {21, 22, 23, 255});
  RgbaImage s_ = testkit::flat_picture(1024, 1024, {31, 32, 33, 255});
};

TEST_F(ServiceTextures, FillsTheFourQuarters) {
  const auto sheets = build();
  ASSERT_TRUE(sheets) << sheets.error();
  for (const RgbaImage* sheet : {&sheets->d, &sheets->n, &sheets->s}) {
    EXPECT_EQ(sheet->width, 2048u);
    EXPECT_EQ(sheet->height, 2048u);
  }
  // Tile origins in the order game sheet, body, magazine, background; the expected arrays below
  // follow the same order.
  const std::uint32_t tiles[4][2] = {{0, 0}, {1024, 0}, {0, 1024}, {1024, 1024}};
  auto corners = [&](const RgbaImage& sheet) {
    std::vector<KitColour> colours;
    for (const auto& t : tiles) {
      colours.push_back(testkit::colour_at(sheet, t[0], t[1]));
      // 1023 is the offset of a tile's last pixel, so a tile shifted or cut short by one pixel
      // shows up.
      colours.push_back(testkit::colour_at(sheet, t[0] + 1023, t[1] + 1023));
    }
    return colours;
  };
  // Game sheet, body (with full emission: 100 + 217 held at 255), magazine (no emission: as it
  // is), background; each tile the same at both of its corners.
  const KitColour d[] = {{11, 12, 13, 255}, {255, 237, 247, 200}, {40, 50, 60, 255}, {58, 58, 58, 255}};
  // Green is inverted for the parts only: 0 becomes 255 and 200 becomes 55, while the game sheet
  // keeps its 22.
  const KitColour n[] = {{21, 22, 23, 255}, {7, 255, 250, 255}, {7, 55, 250, 255}, {128, 128, 255, 255}};
  const KitColour s[] = {{31, 32, 33, 255}, {255, 255, 255, 255}, {24, 24, 24, 255}, {20, 20, 20, 255}};
  auto twice = [](const KitColour(&c)[4]) {
    std::vector<KitColour> out;
    for (const KitColour& colour : c) out.insert(out.end(), {colour, colour});
    return out;
  };
  EXPECT_EQ(corners(sheets->d), twice(d));
  EXPECT_EQ(corners(sheets->n), twice(n));
  EXPECT_EQ(corners(sheets->s), twice(s));
}

TEST_F(ServiceTextures, TheGameSheetIsFittedIntoItsQuarter) {
  // A sheet of one colour per 4 × 4 block shows how it was fitted.
  n_ = testkit::picture(2048, 2048, [](std::uint32_t x, std::uint32_t y) {
    // The cast wraps after 256 blocks, so the colours start again at x or y = 1024; pixel 1034
    // lies in block 258 and gets 2.
    return KitColour{static_cast<std::uint8_t>(x / 4), static_cast<std::uint8_t>(y / 4), 9, 255};
  });
  const auto sheets = build();
  ASSERT_TRUE(sheets) << sheets.error();
  const RgbaImage halved = halve_image(n_);
  // Both ends of the tile's diagonal and a point between them.
  for (const std::uint32_t at : {0u, 517u, 1023u}) {
    EXPECT_EQ(testkit::colour_at(sheets->n, at, at), testkit::colour_at(halved, at, at)) << at;
  }
}

TEST_F(ServiceTextures, EmissionAddsSevenEighthsOfItsLight) {
  ASSERT_TRUE(
      save_png(folder_.path() / "ServicePistol_Body_BaseColor.png", testkit::flat_picture(16, 16, {10, 20, 30, 255})));
  const auto sheets = build();
  ASSERT_TRUE(sheets) << sheets.error();
  // White emission adds 217: 10, 20, 30 become 227, 237, 247, all below the limit of 255. The
  // point lies in the body's tile, which spans x 1024 to 2047 and y 0 to 1023.
  EXPECT_EQ(testkit::colour_at(sheets->d, 1500, 500), (KitColour{227, 237, 247, 255}));
}

TEST_F(ServiceTextures, TheFirstFailingPictureEndsTheBuild) {
  s_ = testkit::flat_picture(64, 32, {});
  EXPECT_EQ(build().error(), "64x32: nicht quadratisch");

  const std::filesystem::path normal = folder_.path() / "ServicePistol_Magazine_Normal.png";
  // `s_` is still not square, yet the missing normal picture is reported, because N is built
  // before S.
  std::filesystem::remove(normal);
  const auto missing = build();
  ASSERT_FALSE(missing);
  // The joined path, then the loader's own text, which starts with the path as well.
  const std::string path = path_to_utf8(normal);
  EXPECT_TRUE(missing.error().starts_with(path + ": " + path + ": ")) << missing.error();

  // Puts a square normal picture back, so that the emission picture is the first failure. It loads
  // but is not square, and so is not skipped as a missing one would be.
  ASSERT_TRUE(save_png(normal, testkit::flat_picture(8, 8, {})));
  ASSERT_TRUE(save_png(folder_.path() / "ServicePistol_Body_Emission.png", testkit::flat_picture(8, 16, {})));
  EXPECT_EQ(build().error(), "8x16: nicht quadratisch");
}

TEST(LoadFolderPng, BrokenFileGivesThePathAndTheDecoderText) {
  testkit::TempDir folder("folder-png");
  testkit::write_file(folder.path() / "x.png", testkit::bytes_of("not a png"));
  const auto result = load_folder_png(folder.path(), "x.png");
  ASSERT_FALSE(result);
  // Takes the expected text from decode_png itself, so the test does not depend on the decoder's
  // wording.
  EXPECT_EQ(result.error(),
            path_to_utf8(folder.path() / "x.png") + ": " + decode_png(testkit::bytes_of("not a png")).error());
}

}  // namespace
}  // namespace bs
