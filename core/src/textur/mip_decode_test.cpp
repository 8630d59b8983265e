/*
 * Checks decode_texture_level against small pictures whose pixels were worked out by hand. Raw
 * level bytes go through one_level into a record with a single mip, the decoder makes a picture of
 * it, and pixels_of regroups the bytes so that whole pixels can be compared with a list. The block
 * format tests build their input with dxt1_block, which also supplies the colour half of the DXT3
 * and DXT5 blocks.
 */
#include "textur/mip_decode.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixels = std::vector<std::array<std::uint8_t, 4>>;

TextureRecord one_level(TextureFormatTag format, std::uint32_t width, std::uint32_t height, Bytes data) {
  TextureRecord record;
  record.format = TextureFormat::of(format);
  record.mips.push_back({std::move(data), width, height, 0});
  return record;
}

Pixels pixels_of(const RgbaImage& image) {
  Pixels out;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    out.push_back({image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]});
  return out;
}

struct TexelCase {
  const char* name;
  TextureFormatTag format;
  std::uint32_t width, height;
  Bytes data;
  Pixels expected;
};

TEST(DecodeTextureLevel, PerTexelFormats) {
  // In V8U8 the two bytes are signed: 0 becomes 127, 127 becomes 255 and -128 becomes 0. Blue
  // follows from the other two, so it is 255 for the flat texel and 127 once x reaches its full
  // length.
  const TexelCase cases[] = {
      {"RGB8 is stored B, G, R", TextureFormatTag::RGB8, 2, 1, {1, 2, 3, 4, 5, 6}, {{3, 2, 1, 255}, {6, 5, 4, 255}}},
      {"RGB8 short data leaves transparent black", TextureFormatTag::RGB8, 2, 2, {1, 2, 3, 4, 5, 6, 7},
       {{3, 2, 1, 255}, {6, 5, 4, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"RGBA8 is stored B, G, R, A", TextureFormatTag::RGBA8, 1, 1, {1, 2, 3, 4}, {{3, 2, 1, 4}}},
      {"L8 data beyond the picture is ignored", TextureFormatTag::L8, 1, 2, {9, 200, 77}, {{9, 9, 9, 255}, {200, 200, 200, 255}}},
      {"V8U8 flat, along x and at -128", TextureFormatTag::V8U8, 3, 1, {0, 0, 127, 0, 0x80, 0},
       {{127, 127, 255, 255}, {255, 127, 127, 255}, {0, 127, 127, 255}}},
      {"a level of 0 x 0 is one pixel", TextureFormatTag::L8, 0, 0, {5}, {{5, 5, 5, 255}}},
  };
  for (const TexelCase& c : cases) {
    const auto image = decode_texture_level(one_level(c.format, c.width, c.height, c.data), 0);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->width, std::max<std::uint32_t>(c.width, 1)) << c.name;
    EXPECT_EQ(pixels_of(*image), c.expected) << c.name;
  }
}

TEST(DecodeTextureLevel, P8TakesPaletteColoursAndMarksIndicesPastIt) {
  PaletteRecord palette;
  // Alpha 100 shows that P8 takes its alpha from the palette instead of setting 255. With 16
  // entries, index 3 gives (3, 6, 7, 100) and 15 is the last valid index, so 16 tests the exact
  // limit.
  for (std::uint8_t i = 0; i < 16; ++i) palette.colours.push_back({i, static_cast<std::uint8_t>(i * 2), 7, 100});
  const TextureRecord record = one_level(TextureFormatTag::P8, 4, 1, {3, 15, 16, 255});
  const auto image = decode_texture_level(record, 0, &palette);
  ASSERT_TRUE(image);
  EXPECT_EQ(pixels_of(*image), (Pixels{{3, 6, 7, 100}, {15, 30, 7, 100}, {255, 0, 255, 255}, {255, 0, 255, 255}}));

  // An empty palette is not the same as none: the picture is still made, with the marker colour
  // for all four indices.
  const PaletteRecord empty;
  EXPECT_EQ(pixels_of(*decode_texture_level(record, 0, &empty)), Pixels(4, {255, 0, 255, 255}));
  EXPECT_FALSE(decode_texture_level(record, 0, nullptr)) << "P8 needs a palette";
}

TEST(DecodeTextureLevel, RefusedRequests) {
  TextureRecord five = one_level(TextureFormatTag::L8, 1, 1, {1});
  five.mips.resize(5, five.mips[0]);
  EXPECT_TRUE(decode_texture_level(five, 4));
  EXPECT_FALSE(decode_texture_level(five, 5));
  for (const std::uint8_t code : {1, 2, 6, 10, 11, 200})
    EXPECT_FALSE(decode_texture_level(one_level(TextureFormat::from_byte(code).tag, 1, 1, {0, 0, 0, 0}), 0))
        << int{code};
}

// The third pair has 2^32 pixels, a count that wraps to 0 in 32-bit arithmetic and would pass for
// an empty picture if the product were not taken wider.
TEST(DecodeTextureLevel, LevelTooLargeForThirtyTwoBitsIsRefused) {
  // 32768 × 32768 × 4 is 2^32; sides near 2^32 would overflow a 64-bit byte count as well.
  for (const auto& [w, h] : {std::pair{32768u, 32768u}, std::pair{0xFFFFFFFFu, 0xFFFFFFFFu}, std::pair{0x40000000u, 4u}})
    EXPECT_FALSE(decode_texture_level(one_level(TextureFormatTag::DXT1, w, h, Bytes(8, 0xFF)), 0)) << w << "x" << h;
}

// One DXT1 block: colour words and the four index rows.
Bytes dxt1_block(std::uint16_t c0, std::uint16_t c1, std::array<std::uint8_t, 4> rows) {
  // Both colour words go low byte first. In a row byte the lowest two bits belong to column 0:
  // 0xE4 is 11 10 01 00 in binary and gives the indices 0, 1, 2, 3 from left to right.
  return {static_cast<std::uint8_t>(c0), static_cast<std::uint8_t>(c0 >> 8), static_cast<std::uint8_t>(c1),
          static_cast<std::uint8_t>(c1 >> 8), rows[0], rows[1], rows[2], rows[3]};
}

TEST(DecodeTextureLevel, Dxt1Palettes) {
  // c0 > c1: four colours; every index 2 is two thirds of the way from black to white.
  auto image = decode_texture_level(one_level(TextureFormatTag::DXT1, 4, 4, dxt1_block(0xFFFF, 0, {0xAA, 0xAA, 0xAA, 0xAA})), 0);
  EXPECT_EQ(pixels_of(*image), Pixels(16, {170, 170, 170, 255}));

  // c0 = c1: three colours; index 2 is the mean (colour 0 here), index 3 transparent black.
  image = decode_texture_level(one_level(TextureFormatTag::DXT1, 4, 1, dxt1_block(0xF800, 0xF800, {0xE4, 0, 0, 0})), 0);
  EXPECT_EQ(pixels_of(*image), (Pixels{{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 0, 0}}));

  // c0 < c1: index 2 is the rounded-down mean of (255, 0, 0) and (0, 0, 255).
  image = decode_texture_level(one_level(TextureFormatTag::DXT1, 1, 1, dxt1_block(0x001F, 0xF800, {2, 0, 0, 0})), 0);
  EXPECT_EQ(pixels_of(*image), (Pixels{{127, 0, 127, 255}}));
}

TEST(DecodeTextureLevel, BlocksCoverTheirCornerOfThePicture) {
  // Index rows 0, 1, 2, 3 of a black/white block: row r has index r in every column.
  const Bytes block = dxt1_block(0xFFFF, 0x0000, {0x00, 0x55, 0xAA, 0xFF});
  const Pixels rows = {{255, 255, 255, 255}, {0, 0, 0, 255}, {170, 170, 170, 255}, {85, 85, 85, 255}};

  // The picture is smaller than the block, so columns 2 and 3 and rows 2 and 3 must be dropped,
  // not carried over to the next line.
  auto image = decode_texture_level(one_level(TextureFormatTag::DXT1, 2, 2, block), 0);
  EXPECT_EQ(pixels_of(*image), (Pixels{rows[0], rows[0], rows[1], rows[1]}));

  // 5 × 5 holds 2 × 2 blocks; only the first is given (plus a partial one): the rest stays empty.
  Bytes data = block;
  data.insert(data.end(), {1, 2, 3});
  image = decode_texture_level(one_level(TextureFormatTag::DXT1, 5, 5, data), 0);
  const Pixels all = pixels_of(*image);
  for (std::size_t y = 0; y < 5; ++y)
    for (std::size_t x = 0; x < 5; ++x)
      EXPECT_EQ(all[y * 5 + x], (x < 4 && y < 4 ? rows[y] : std::array<std::uint8_t, 4>{0, 0, 0, 0})) << x << "," << y;

  // Blocks past the picture change nothing.
  data = block;
  for (int i = 0; i < 3; ++i) data.insert(data.end(), block.begin(), block.end());
  image = decode_texture_level(one_level(TextureFormatTag::DXT1, 4, 4, data), 0);
  EXPECT_EQ(pixels_of(*image)[15], rows[3]);
}

TEST(DecodeTextureLevel, Dxt3AndDxt5Alpha) {
  const Bytes colour = dxt1_block(0x0000, 0xFFFF, {0, 0, 0, 0});  // always four colours here: black

  // Read low nibble first, the bytes 0xF1 and 0x80 give 1, 15, 0 and 8; times 17 these are the
  // expected 17, 255, 0 and 136.
  Bytes dxt3 = {0xF1, 0x80, 0, 0, 0, 0, 0, 0};
  dxt3.insert(dxt3.end(), colour.begin(), colour.end());
  Pixels alpha3 = pixels_of(*decode_texture_level(one_level(TextureFormatTag::DXT3, 4, 1, dxt3), 0));
  EXPECT_EQ(alpha3, (Pixels{{0, 0, 0, 17}, {0, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 136}}));

  // a0 = 0, a1 = 255: the six-value table, codes 0..7 for texels 0..7.
  std::uint64_t codes = 0;
  for (std::uint64_t p = 0; p < 8; ++p) codes |= p << (3 * p);
  // Puts the two alpha ends, the 48 code bits (low byte first) and the black colour part together
  // and returns the alphas of the top two rows. Eight codes of three bits fill three of the six
  // code bytes.
  const auto dxt5 = [&](std::uint8_t a0, std::uint8_t a1) {
    Bytes block = {a0, a1};
    for (int i = 0; i < 6; ++i) block.push_back(static_cast<std::uint8_t>(codes >> (8 * i)));
    block.insert(block.end(), colour.begin(), colour.end());
    std::vector<int> out;
    for (const auto& p : pixels_of(*decode_texture_level(one_level(TextureFormatTag::DXT5, 4, 2, block), 0)))
      out.push_back(p[3]);
    return out;
  };
  // Codes 2 to 5 rise in fifths, 255 / 5 = 51 at a time, while codes 6 and 7 are fixed at 0 and
  // 255.
  EXPECT_EQ(dxt5(0, 255), (std::vector<int>{0, 255, 51, 102, 153, 204, 0, 255}));
  // With a0 greater than a1 the table has eight values: codes 2 to 7 fall in sevenths, from 140 *
  // 6 / 7 = 120 down to 140 / 7 = 20.
  EXPECT_EQ(dxt5(140, 0), (std::vector<int>{140, 0, 120, 100, 80, 60, 40, 20}));
}

}  // namespace
}  // namespace bs
