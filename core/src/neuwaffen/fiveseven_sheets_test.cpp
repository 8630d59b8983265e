/*
 * Checks the three atlas sheets with flat one-colour pictures, where the middle pixel of a quarter
 * shows which picture landed there and what was done to it. flat_materials() gives a complete set
 * that the tests then thin out or spoil, and source_of() serves it from memory, with raw bytes
 * added for files that are no PNG. The square fitting and the tan rule are also tested on their
 * own. Expected colours are worked out with integer division, so a change to rounding shows up
 * here.
 */
#include "neuwaffen/fiveseven_sheets.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <memory>

#include "bild/image_filters.h"
#include "bild/png.h"
#include "testkit/pictures.h"
#include "testkit/sheet_assets.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

using KitColour = testkit::Colour;

// Every picture of the four materials, one flat colour each, by file name.
using PictureSet = std::map<std::string, RgbaImage>;

// The side is free because the build scales the pictures to half the sheet edge, and a flat colour
// survives scaling. Only beamshot has an occlusion picture, so the other three materials also
// cover its absence.
PictureSet flat_materials(std::uint32_t side) {
  PictureSet set;
  auto put = [&](const std::string& name, KitColour colour) { set[name] = testkit::flat_picture(side, side, colour); };
  put("FiveSeven_albedo.png", {200, 150, 100, 255});  // tan
  put("beamshot_albedo.png", {200, 150, 100, 255});   // tan too, but not the frame
  put("beamshot_AO.png", {128, 0, 0, 255});
  // Alpha 77 shows whether the colour steps and the copying leave alpha alone.
  put("bullets_albedo.png", {10, 20, 30, 77});
  put("suppressor_albedo.png", {100, 200, 50, 255});
  put("FiveSeven_normal.png", {10, 0, 200, 255});
  put("beamshot_normal.png", {1, 2, 3, 4});
  put("bullets_normal.png", {5, 255, 7, 255});
  put("suppressor_normal.png", {9, 100, 9, 255});
  // One pair for each material in the order of the names below, covering all four corners of the
  // two ranges.
  const std::pair<int, int> levels[] = {{0, 255}, {255, 0}, {0, 0}, {255, 255}};  // metallic, roughness
  const char* materials[] = {"FiveSeven", "beamshot", "bullets", "suppressor"};
  for (int i = 0; i < 4; ++i) {
    const auto m = static_cast<std::uint8_t>(levels[i].first);
    const auto r = static_cast<std::uint8_t>(levels[i].second);
    // Only red differs between the materials; green and blue are 99 throughout, so a build that
    // read the wrong channel would give the same specular value everywhere.
    put(std::string(materials[i]) + "_metallic.png", {m, 99, 99, 255});
    put(std::string(materials[i]) + "_roughness.png", {r, 99, 99, 255});
  }
  return set;
}

FileSource source_of(const PictureSet& pictures, const std::map<std::string, testkit::Bytes>& raw = {}) {
  auto items = std::make_shared<std::vector<AssetItem>>();
  for (const auto& [name, image] : pictures) items->push_back(testkit::png_asset(name, image));
  // The raw files are added beside the pictures and do not replace them, so a test that breaks a
  // picture erases it from the set first.
  for (const auto& [name, bytes] : raw) items->push_back(testkit::raw_asset(name, bytes));
  return embedded_file_source(std::move(items));
}

// The colour in the middle of quarter (column, row) of a sheet.
KitColour quarter(const RgbaImage& sheet, std::uint32_t column, std::uint32_t row) {
  // For a sheet of 512, quarter (1, 0) is read at (384, 128), far from the borders where
  // neighbouring tiles meet.
  const std::uint32_t half = sheet.width / 2;
  return testkit::colour_at(sheet, column * half + half / 2, row * half + half / 2);
}

TEST(FitSquareImage, HalvesWhileLargerThenScalesUp) {
  // The colours change from pixel to pixel, so a different number of halvings or another order of
  // steps gives another picture.
  const RgbaImage big = testkit::picture(3000, 3000, [](std::uint32_t x, std::uint32_t y) {
    return KitColour{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 3), static_cast<std::uint8_t>(x ^ y),
                  255};
  });
  // 3000 is above 1024 and is halved to 1500, which is still above and becomes 750; that is then
  // scaled up to 1024.
  const RgbaImage expected = resize_image(halve_image(halve_image(big)), 1024, 1024);
  EXPECT_EQ(fit_square_image(big, 1024).value(), expected);

  const RgbaImage exact = testkit::flat_picture(8, 8, {1, 2, 3, 4});
  // A picture that already fits comes back pixel for pixel, alpha included.
  EXPECT_EQ(fit_square_image(exact, 8).value(), exact);
  EXPECT_EQ(fit_square_image(testkit::flat_picture(1024, 512, {}), 256).error(), "1024x512: nicht quadratisch");
}

TEST(FiveSevenSheets, RefusesUnusableEdges) {
  const FileSource source = source_of(flat_materials(4));
  // 524288 is what the largest sheet size setting asks for; it would need terabytes.
  for (const std::uint32_t edge : {0u, 256u, 511u, 1000u, 6144u, 16384u, 524288u}) {
    EXPECT_EQ(build_fiveseven_sheets(source, edge, false, false).error(),
              fmt::format("Atlaskante {} ist keine brauchbare Zweierpotenz", edge));
  }
}

TEST(FiveSevenSheets, PacksTheFourMaterialsWithTheirColourSteps) {
  // The 64 pixel pictures are scaled up to the quarter's 256.
  const auto sheets = build_fiveseven_sheets(source_of(flat_materials(64)), 512, true, true);
  ASSERT_TRUE(sheets) << sheets.error();
  for (const RgbaImage* sheet : {&sheets->d, &sheets->n, &sheets->s}) {
    EXPECT_EQ(sheet->width, 512u);
    EXPECT_EQ(sheet->height, 512u);
  }
  // D: the frame's tan turned grey; the laser's tan kept but occluded by its AO's red 128;
  // the bullets without AO as they are, alpha included; the suppressor darkened.
  EXPECT_EQ(quarter(sheets->d, 0, 0), (KitColour{58, 61, 65, 255}));
  // Same albedo as the frame, so this also shows that the grey step goes by material: 200, 150 and
  // 100 times 128 / 255, rounded down.
  EXPECT_EQ(quarter(sheets->d, 1, 0), (KitColour{100, 75, 50, 255}));
  EXPECT_EQ(quarter(sheets->d, 0, 1), (KitColour{10, 20, 30, 77}));
  // 100 * 395 / 1000 = 39, 200 * 388 / 1000 = 77 and 50 * 374 / 1000 = 18.
  EXPECT_EQ(quarter(sheets->d, 1, 1), (KitColour{39, 77, 18, 255}));
  // N: green turned round.
  EXPECT_EQ(quarter(sheets->n, 0, 0), (KitColour{10, 255, 200, 255}));
  // 255 - 2 = 253, with alpha 4 kept.
  EXPECT_EQ(quarter(sheets->n, 1, 0), (KitColour{1, 253, 3, 4}));
  EXPECT_EQ(quarter(sheets->n, 0, 1), (KitColour{5, 0, 7, 255}));
  // S: metallic 0 / rough 1 gives 24, metallic 1 / rough 0 gives 255, both 0 gives 81.
  EXPECT_EQ(quarter(sheets->s, 0, 0), (KitColour{24, 24, 24, 255}));
  EXPECT_EQ(quarter(sheets->s, 1, 0), (KitColour{255, 255, 255, 255}));
  EXPECT_EQ(quarter(sheets->s, 0, 1), (KitColour{81, 81, 81, 255}));
  // Metallic 1 with roughness 1 ends at the same 24 as metallic 0: full roughness takes away what
  // the metal would add.
  EXPECT_EQ(quarter(sheets->s, 1, 1), (KitColour{24, 24, 24, 255}));
}

TEST(FiveSevenSheets, WithoutFlagsOnlyTheOcclusionChangesColours) {
  // The bullets' AO file is no PNG and is left out like a missing one.
  const auto sheets =
      build_fiveseven_sheets(source_of(flat_materials(256), {{"bullets_AO.png", {1, 2, 3}}}), 512, false, false);
  ASSERT_TRUE(sheets) << sheets.error();
  // The same pictures as in the test above, but with both flags off the tan and the suppressor
  // keep their albedo, while the occlusion of beamshot still applies.
  EXPECT_EQ(quarter(sheets->d, 0, 0), (KitColour{200, 150, 100, 255}));
  EXPECT_EQ(quarter(sheets->d, 1, 0), (KitColour{100, 75, 50, 255}));
  EXPECT_EQ(quarter(sheets->d, 0, 1), (KitColour{10, 20, 30, 77}));
  EXPECT_EQ(quarter(sheets->d, 1, 1), (KitColour{100, 200, 50, 255}));
}

TEST(FiveSevenSheets, GreyingTakesOnlyTanAndOrange) {
  struct Case {
    std::array<std::uint8_t, 3> in, out;
  };
  // Each of the four colours that stay breaks exactly one of the four conditions, so a dropped
  // condition makes its own row fail. The row (60, 50, 40) sits right on the accepting side: luma
  // 51, l = 17 + 6 = 23.
  const Case cases[] = {
      {{200, 150, 100}, {58, 61, 65}},     // tan
      {{255, 128, 0}, {55, 58, 62}},       // orange: luma 151, L 58
      {{60, 50, 40}, {22, 23, 24}},        // R just above 59 and R − B just above 19
      {{59, 50, 30}, {59, 50, 30}},        // R too low
      {{80, 70, 61}, {80, 70, 61}},        // R − B too small
      {{200, 100, 150}, {200, 100, 150}},  // B above G
      {{100, 100, 50}, {100, 100, 50}},    // G not below R
  };
  for (const Case& c : cases) EXPECT_EQ(grey_tan_pixel(c.in[0], c.in[1], c.in[2]), c.out) << int(c.in[0]);
}

TEST(FiveSevenSheets, TheFirstMissingOrBrokenPictureEndsTheBuild) {
  PictureSet no_albedo = flat_materials(8);
  // The bullets are third in the diffuse sheet, so the build fails after two quarters are done and
  // returns no partial sheet.
  no_albedo.erase("bullets_albedo.png");
  EXPECT_EQ(build_fiveseven_sheets(source_of(no_albedo), 512, true, true).error(),
            "bullets_albedo.png nicht eingebettet");

  PictureSet broken = flat_materials(8);
  // Taken out first so that the name occurs only once in the source.
  broken.erase("suppressor_roughness.png");
  const auto decoded =
      build_fiveseven_sheets(source_of(broken, {{"suppressor_roughness.png", {1, 2}}}), 512, true, true);
  ASSERT_FALSE(decoded);
  // The expected text is taken from the decoder itself, so only the file name in front is fixed
  // here.
  EXPECT_EQ(decoded.error(), "suppressor_roughness.png: " + decode_png(testkit::Bytes{1, 2}).error());

  PictureSet oblong = flat_materials(8);
  oblong["beamshot_normal.png"] = testkit::flat_picture(8, 4, {});
  // The size error carries no file name, unlike the two errors above.
  EXPECT_EQ(build_fiveseven_sheets(source_of(oblong), 512, true, true).error(), "8x4: nicht quadratisch");
  PictureSet oblong_ao = flat_materials(8);
  oblong_ao["beamshot_AO.png"] = testkit::flat_picture(2, 4, {});
  // An occlusion picture is forgiven for being missing or undecodable, but not for its shape.
  EXPECT_EQ(build_fiveseven_sheets(source_of(oblong_ao), 512, true, true).error(), "2x4: nicht quadratisch");
}

TEST(FiveSevenSheetsFromFolder, ReadsThePicturesFromTheFolder) {
  testkit::TempDir dir("fiveseven-sheets");
  for (const auto& [name, image] : flat_materials(8)) {
    // This picture is first needed in the specular sheet, the last of the three, so the diffuse
    // and normal sheets must build from the folder before the error appears.
    if (name == "suppressor_metallic.png") continue;
    ASSERT_TRUE(save_png(dir.path() / name, image));
  }
  const auto missing = build_fiveseven_sheets_from_folder(dir.path(), 512, false, false);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with(path_to_utf8(dir.path() / "suppressor_metallic.png") + ": "))
      << missing.error();

  // Adding the one missing file is enough: the absent occlusion pictures do not stop a build from
  // a folder either.
  ASSERT_TRUE(save_png(dir.path() / "suppressor_metallic.png", flat_materials(8).at("suppressor_metallic.png")));
  const auto sheets = build_fiveseven_sheets_from_folder(dir.path(), 512, false, false);
  ASSERT_TRUE(sheets) << sheets.error();
  EXPECT_EQ(quarter(sheets->s, 1, 1), (KitColour{24, 24, 24, 255}));
}

}  // namespace
}  // namespace bs
