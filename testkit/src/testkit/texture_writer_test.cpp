/*
 * Builds a package with two textures, reads it back and compares format, sizes, level bytes and
 * jump marks with what went in. Jump marks depend on where a body lies, so the package is built
 * twice: the first pass gives the export offsets, the second writes the marks for them. The first
 * texture is also decoded, to show that its top level holds the picture.
 */
#include "testkit/texture_writer.h"

#include <gtest/gtest.h>

#include "testkit/pictures.h"
#include "textur/jump_marks.h"
#include "textur/mip_decode.h"
#include "textur/texture_body.h"
#include "upkg/package.h"

namespace bs::testkit {
namespace {

// A soft two-colour ramp with an alpha ramp: easy on every block format.
RgbaImage ramp(std::uint32_t width, std::uint32_t height) {
  // At 32 × 16 no channel leaves the byte range: red ends at 40 + 4 * 31 = 164 and alpha at 255 -
  // 3 * 15 = 210. Widths above 54 or heights above 86 would wrap.
  return picture(width, height, [](std::uint32_t x, std::uint32_t y) {
    return Colour{static_cast<std::uint8_t>(40 + 4 * x), static_cast<std::uint8_t>(90 + 2 * x),
                  static_cast<std::uint8_t>(30 + x), static_cast<std::uint8_t>(255 - 3 * y)};
  });
}

TEST(TextureWriter, BodiesReadBackDecodeAndCarryRightJumpMarks) {
  const RgbaImage image = ramp(32, 16);
  const TextureFormat dxt5 = TextureFormat::of(TextureFormatTag::DXT5);
  const std::vector<TextureMip> mips = encoded_mips(image, dxt5, 4);
  ASSERT_EQ(mips.size(), 3u);  // 32 × 16, 16 × 8, 8 × 4

  // Laid out once to learn where the bodies land, then written for those places.
  const auto build = [&](std::uint32_t base0, std::uint32_t base1) {
    PackageBuilder b;
    b.add_export("Texture", "Sheet", texture_body(b, dxt5, mips, base0));
    b.add_export("Texture", "Grey", texture_body(b, TextureFormat::of(TextureFormatTag::L8),
                                                  encoded_mips(image, TextureFormat::of(TextureFormatTag::L8)), base1));
    return b.build();
  };
  const auto first = parse_package(build(0, 0)).value();
  // The offsets of the first pass hold for the second only as long as a body's length does not
  // depend on its base.
  const Bytes package = build(static_cast<std::uint32_t>(first.exports[0].serial_offset),
                              static_cast<std::uint32_t>(first.exports[1].serial_offset));
  EXPECT_EQ(check_texture_jump_marks(package), (TextureMarkCheck{2, {}}));

  const auto parsed = parse_package(package).value();
  const ExportEntry& sheet = parsed.exports[0];
  const TextureRecord record =
      read_texture(std::span(package).subspan(sheet.serial_offset, sheet.serial_size), parsed.names).value();
  EXPECT_EQ(record.format, dxt5);
  EXPECT_EQ(record.usize, 32);
  EXPECT_EQ(record.vsize, 16);
  ASSERT_EQ(record.mips.size(), mips.size());
  for (std::size_t i = 0; i < mips.size(); ++i) EXPECT_EQ(record.mips[i].data, mips[i].data);

  const RgbaImage decoded = decode_texture_level(record, 0).value();
  // DXT5 loses detail, so decoded bytes may be off by up to 8, while the stored level bytes above
  // must match exactly.
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    EXPECT_NEAR(decoded.pixels[i], image.pixels[i], 8) << "byte " << i;
}

}  // namespace
}  // namespace bs::testkit
