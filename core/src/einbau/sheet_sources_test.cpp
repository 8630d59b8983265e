/*
 * Checks where a sheet picture comes from and what is done to it on the way. The fixture builds a
 * small package in memory with two good textures, one export of another class and two textures
 * that fail, and `load` runs the function under test on it. The tests add a sheet folder to the
 * context or shorten the package bytes to reach the other branches.
 */
#include "einbau/sheet_sources.h"

#include <gtest/gtest.h>

#include "bild/image_filters.h"
#include "bild/png.h"
#include "testkit/package_builder.h"
#include "testkit/pictures.h"
#include "testkit/temp_dir.h"
#include "testkit/texture_writer.h"
#include "textur/mip_decode.h"

namespace bs {
namespace {

using testkit::Bytes;
using KitColour = testkit::Colour;

// Columns of blocks a little apart in brightness: DXT keeps the steps at the block seams, which
// deblocking smooths.
RgbaImage stepped(std::uint32_t side) {
  return testkit::picture(side, side, [](std::uint32_t x, std::uint32_t) {
    // A side of 16 gives columns of 100, 112, 124 and 136. The steps of 12 lie below the
    // deblocking threshold of 22, so they count as seams to smooth. Sides above 52 would pass 255
    // and wrap.
    const auto v = static_cast<std::uint8_t>(100 + 12 * (x / 4));
    return KitColour{v, v, v, 255};
  });
}

class SheetImage : public ::testing::Test {
 protected:
  void SetUp() override {
    const TextureFormat dxt1 = TextureFormat::of(TextureFormatTag::DXT1);
    const auto mips = testkit::encoded_mips(stepped(16), dxt1);
    testkit::PackageBuilder b;
    // The order of the exports matters: the tests reach Sheet_D as export 0 and Sheet_N as export
    // 1. Both hold the same encoded levels, so any difference between the loaded pictures comes
    // from deblocking.
    b.add_export("Texture", "Sheet_D", testkit::texture_body(b, dxt1, mips, 0));
    b.add_export("Texture", "Sheet_N", testkit::texture_body(b, dxt1, mips, 0));
    b.add_export("Material", "Plain", testkit::bytes_of("not a texture"));
    // A body that reads well but is in a format that does not decode, which sets it apart from
    // "Bad", whose body already fails to read.
    b.add_export("Texture", "Odd", testkit::texture_body(b, TextureFormat::of(TextureFormatTag::RGBA7),
                                                         {{Bytes(16, 1), 2, 2, 0}}, 0));
    b.add_export("Texture", "Bad", Bytes{0xFF});
    bytes_ = b.build();
    package_ = parse_package(bytes_).value();
  }

  std::expected<RgbaImage, std::string> load(std::string_view sheet) {
    return load_sheet_image(context_, bytes_, package_, sheet);
  }

  BuildContext context_;
  Bytes bytes_;
  Package package_;
};

TEST_F(SheetImage, DeblocksEverySheetButNormalMaps) {
  const RgbaImage normal = load("Sheet_N").value();
  const TextureRecord record = [&] {
    const ExportEntry& e = package_.exports[1];
    return read_texture(std::span(bytes_).subspan(e.serial_offset, e.serial_size), package_.names).value();
  }();
  EXPECT_EQ(normal, decode_texture_level(record, 0).value());

  const RgbaImage diffuse = load("Sheet_D").value();
  // Without this check the next one would also pass if deblocking changed nothing.
  EXPECT_NE(diffuse, normal);
  EXPECT_EQ(diffuse, deblock_image(normal, 22));
}

TEST_F(SheetImage, TakesASquarePictureFromTheSheetFolder) {
  testkit::TempDir folder("sheets");
  context_.sheet_folder = folder.path();
  const RgbaImage replacement = testkit::flat_picture(8, 8, {1, 2, 3, 255});
  ASSERT_TRUE(save_png(folder.path() / "Sheet_D.png", replacement));
  ASSERT_TRUE(save_png(folder.path() / "Sheet_N.png", testkit::flat_picture(16, 8, {9, 9, 9, 255})));
  testkit::write_file(folder.path() / "Odd.png", testkit::bytes_of("no png"));
  std::filesystem::create_directory(folder.path() / "sub");
  // This file really exists, so the error expected for "sub/Sheet" below shows that the folder was
  // not searched by path.
  ASSERT_TRUE(save_png(folder.path() / "sub" / "Sheet.png", replacement));

  EXPECT_EQ(load("Sheet_D").value(), replacement);  // as it is, not deblocked
  EXPECT_EQ(load("Sheet_N").value().width, 16u);    // a 16 x 8 picture is passed over
  EXPECT_EQ(load("Odd").error(), "Odd: RGBA7 nicht auspackbar");
  // A sheet name is looked up as one file name in the folder, never as a path.
  EXPECT_EQ(load("sub/Sheet").error(), "sub/Sheet fehlt im Texturpaket");
}

TEST_F(SheetImage, NamesTheSheetInEveryError) {
  EXPECT_EQ(load("Plain").error(), "Plain fehlt im Texturpaket");
  // The export name is compared exactly, so a difference in case is enough to miss it.
  EXPECT_EQ(load("sheet_d").error(), "sheet_d fehlt im Texturpaket");
  EXPECT_EQ(load("Odd").error(), "Odd: RGBA7 nicht auspackbar");
  EXPECT_TRUE(load("Bad").error().starts_with("Bad: Daten enden vorzeitig")) << load("Bad").error();

  const ExportEntry& sheet = package_.exports[0];
  // Ends the bytes one short of the sheet's data, so its size is one more than what is left after
  // its offset. The parsed package still describes the full length.
  const auto cut = std::span(bytes_).first(static_cast<std::size_t>(sheet.serial_offset + sheet.serial_size - 1));
  EXPECT_EQ(load_sheet_image(context_, cut, package_, "Sheet_D").error(), "Sheet_D ausserhalb");
}

}  // namespace
}  // namespace bs
