/*
 * Checks the encoder in two ways: against bytes worked out by hand for small pictures, and by
 * decoding its output again with decode_texture_level and limiting the difference. The helper
 * encoded reports a refused format and then returns empty bytes; u16_at and u32_at read the words
 * of a block. The last test follows build_mip_chain through its sizes, its stopping rule and its
 * error.
 */
#include "textur/mip_encode.h"

#include <gtest/gtest.h>

#include "bild/image_filters.h"
#include "testkit/pictures.h"
#include "textur/mip_decode.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;
using KitColour = testkit::Colour;
using testkit::flat_picture;
using testkit::picture;

Bytes encoded(const RgbaImage& image, TextureFormatTag format) {
  auto bytes = encode_texture_level(image, TextureFormat::of(format));
  EXPECT_TRUE(bytes) << bytes.error();
  return bytes.value_or(Bytes{});
}

// Low byte first, as in the blocks. Neither function checks the range, so at + 1 here and at + 3
// below must lie inside b.
std::uint16_t u16_at(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
std::uint32_t u32_at(const Bytes& b, std::size_t at) { return u16_at(b, at) | std::uint32_t{u16_at(b, at + 2)} << 16; }

TEST(EncodeTextureLevel, UniformBlockIsOneColourInEveryBlockFormat) {
  const RgbaImage image = flat_picture(4, 4, {200, 100, 50, 128});
  // colour_at is where the colour part starts: DXT3 and DXT5 have eight alpha bytes in front of
  // it.
  for (const auto& [format, colour_at] :
       {std::pair{TextureFormatTag::DXT1, 0}, std::pair{TextureFormatTag::DXT3, 8}, std::pair{TextureFormatTag::DXT5, 8}}) {
    const Bytes block = encoded(image, format);
    ASSERT_EQ(block.size(), colour_at + 8u);
    EXPECT_EQ(u16_at(block, colour_at), u16_at(block, colour_at + 2));
    // The channels become 24, 25 and 6, packed as 24 * 2048 + 25 * 32 + 6 = 49958. The alpha of
    // 128 has no part in it.
    EXPECT_EQ(u16_at(block, colour_at), (200 * 31 + 127) / 255 * 2048 + (100 * 63 + 127) / 255 * 32 + (50 * 31 + 127) / 255);
    EXPECT_EQ(u32_at(block, colour_at + 4), 0u);
  }
  // DXT5 alpha all 128: both ends 128, every code 0.
  const Bytes dxt5 = encoded(image, TextureFormatTag::DXT5);
  EXPECT_EQ(Bytes(dxt5.begin(), dxt5.begin() + 8), (Bytes{128, 128, 0, 0, 0, 0, 0, 0}));
}

TEST(EncodeTextureLevel, BlackAndWhiteBlock) {
  // Alternate texels white and black, alpha 255 and 0 with them.
  const RgbaImage image = picture(4, 4, [](std::uint32_t x, std::uint32_t y) {
    return (x + y) % 2 == 0 ? KitColour{255, 255, 255, 255} : KitColour{0, 0, 0, 0};
  });
  const Bytes dxt1 = encoded(image, TextureFormatTag::DXT1);
  EXPECT_EQ(u16_at(dxt1, 0), 0xFFFF);
  EXPECT_EQ(u16_at(dxt1, 2), 0x0000);
  std::uint32_t expected = 0;
  // White is the larger word and so colour 0; black is colour 1. Texel t sits in column t % 4 and
  // row t / 4 and takes two bits, counted from the lowest up.
  for (std::uint32_t t = 0; t < 16; ++t) expected |= ((t % 4 + t / 4) % 2 == 0 ? 0u : 1u) << (2 * t);
  EXPECT_EQ(u32_at(dxt1, 4), expected);

  // DXT5: a0 = 255, a1 = 0, and only codes 0 and 1.
  const Bytes dxt5 = encoded(image, TextureFormatTag::DXT5);
  EXPECT_EQ(dxt5[0], 255);
  EXPECT_EQ(dxt5[1], 0);
  std::uint64_t codes = 0;
  for (int i = 0; i < 6; ++i) codes |= std::uint64_t{dxt5[2 + i]} << (8 * i);
  for (std::uint32_t t = 0; t < 16; ++t) EXPECT_EQ((codes >> (3 * t)) & 7, (t % 4 + t / 4) % 2) << t;
  // Alpha plays no part in the colour bytes, so the texels with alpha 0 are coded in both formats
  // as plain black.
  EXPECT_EQ(Bytes(dxt5.begin() + 8, dxt5.end()), dxt1);
}

TEST(EncodeTextureLevel, Dxt3AlphaNibbles) {
  const Bytes dxt3 = encoded(picture(2, 1, [](std::uint32_t x, std::uint32_t) {
                               return KitColour{0, 0, 0, static_cast<std::uint8_t>(x == 0 ? 0x1F : 0xF1)};
                             }),
                             TextureFormatTag::DXT3);
  // Texel 0 is 0x1F, texel 1 (and column 1 repeated to the right edge: texels 2 and 3) 0xF1.
  EXPECT_EQ(dxt3[0], 0xF1);
  EXPECT_EQ(dxt3[1], 0xFF);
}

TEST(EncodeTextureLevel, EdgeBlocksRepeatTheLastColumnAndRow) {
  // 5 × 3 against the same picture padded by hand to 8 × 4.
  const auto colour = [](std::uint32_t x, std::uint32_t y) {
    // With x up to 4 and y up to 2 the largest values are 200, 180 and 104, so no channel wraps.
    return KitColour{static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 90), static_cast<std::uint8_t>(x * y * 13), 255};
  };
  const RgbaImage odd = picture(5, 3, colour);
  const RgbaImage padded = picture(8, 4, [&](std::uint32_t x, std::uint32_t y) { return colour(std::min(x, 4u), std::min(y, 2u)); });
  for (const auto format : {TextureFormatTag::DXT1, TextureFormatTag::DXT3, TextureFormatTag::DXT5}) {
    const Bytes bytes = encoded(odd, format);
    EXPECT_EQ(bytes.size(), format == TextureFormatTag::DXT1 ? 16u : 32u);
    EXPECT_EQ(bytes, encoded(padded, format));
  }
  EXPECT_EQ(encoded(flat_picture(1, 1, {9, 9, 9, 9}), TextureFormatTag::DXT1).size(), 8u);
  EXPECT_TRUE(encoded(RgbaImage{}, TextureFormatTag::DXT5).empty());
  EXPECT_TRUE(encoded(RgbaImage{}, TextureFormatTag::RGBA8).empty());
}

TEST(EncodeTextureLevel, PerPixelFormats) {
  EXPECT_EQ(encoded(flat_picture(1, 1, {1, 2, 3, 4}), TextureFormatTag::RGBA8), (Bytes{3, 2, 1, 4}));
  // (10 + 20 + 31) / 3 is 20.33, cut to 20; the alpha of 0 does not darken it.
  EXPECT_EQ(encoded(flat_picture(2, 1, {10, 20, 31, 0}), TextureFormatTag::L8), (Bytes{20, 20}));
}

TEST(EncodeTextureLevel, UnwrittenFormatsAreRefusedByName) {
  for (const auto& [code, text] : {std::pair{4, "RGB8 kann ich noch nicht packen"}, std::pair{12, "V8U8 kann ich noch nicht packen"},
                                   std::pair{0, "P8 kann ich noch nicht packen"}, std::pair{200, "Format 200 kann ich noch nicht packen"}}) {
    // The unknown code 200 keeps its number through from_byte, which is what lets the message name
    // it.
    const auto result = encode_texture_level(flat_picture(4, 4, {}), TextureFormat::from_byte(static_cast<std::uint8_t>(code)));
    ASSERT_FALSE(result) << code;
    EXPECT_EQ(result.error(), text);
  }
}

// The largest difference of one channel between two pictures of the same size.
int largest_difference(const RgbaImage& a, const RgbaImage& b, int channels) {
  // Just the first `channels` bytes of a pixel count: DXT1 is compared with 3, because its alpha
  // does not survive.
  int out = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    if (static_cast<int>(i % 4) < channels) out = std::max(out, std::abs(a.pixels[i] - b.pixels[i]));
  return out;
}

TEST(EncodeTextureLevel, DecodesBackWithinTheFormatsError) {
  // KitColour and alpha ramps along one line through each block (so that a block's colours lie on
  // one line, as DXT blocks need), over odd sizes so that edge blocks take part.
  const RgbaImage ramp = picture(13, 7, [](std::uint32_t x, std::uint32_t y) {
    // Inside a full block the 16 texels get 16 different values of t, 0 to 15 above the block's
    // first. The largest t is 12 + 4 * 6 = 36, which puts red at 220, green at 86 and alpha at
    // 216, so nothing wraps.
    const std::uint32_t t = x + 4 * y;
    return KitColour{static_cast<std::uint8_t>(40 + t * 5), static_cast<std::uint8_t>(230 - t * 4),
                  static_cast<std::uint8_t>(60 + t * 2), static_cast<std::uint8_t>(t * 6)};
  });
  const auto round_trip = [&](TextureFormatTag format) {
    TextureRecord record;
    record.format = TextureFormat::of(format);
    record.mips.push_back({encoded(ramp, format), ramp.width, ramp.height, 0});
    return decode_texture_level(record, 0).value();
  };
  EXPECT_EQ(round_trip(TextureFormatTag::RGBA8), ramp);
  // A block spans at most 15 steps of the ramp (75 in red): a sixth of that between palette
  // colours plus the rounding of the ends to 5:6:5.
  EXPECT_LE(largest_difference(round_trip(TextureFormatTag::DXT1), ramp, 3), 16);
  EXPECT_LE(largest_difference(round_trip(TextureFormatTag::DXT5), ramp, 4), 16);
  const RgbaImage dxt3 = round_trip(TextureFormatTag::DXT3);
  EXPECT_LE(largest_difference(dxt3, ramp, 3), 16);
  // The alpha error of DXT3 can be predicted exactly: 216 is 0xD8, keeps 13 and comes back as 13 *
  // 17 = 221.
  for (std::size_t i = 3; i < ramp.pixels.size(); i += 4) EXPECT_EQ(dxt3.pixels[i], (ramp.pixels[i] >> 4) * 17);
  const RgbaImage grey = round_trip(TextureFormatTag::L8);
  for (std::size_t i = 0; i < ramp.pixels.size(); i += 4) {
    const int mean = (ramp.pixels[i] + ramp.pixels[i + 1] + ramp.pixels[i + 2]) / 3;
    EXPECT_EQ((KitColour{grey.pixels[i], grey.pixels[i + 1], grey.pixels[i + 2], grey.pixels[i + 3]}),
              (KitColour{static_cast<std::uint8_t>(mean), static_cast<std::uint8_t>(mean), static_cast<std::uint8_t>(mean), 255}));
  }
}

TEST(BuildMipChain, HalvesUntilASideReachesTheSmallest) {
  const RgbaImage image = picture(256, 64, [](std::uint32_t x, std::uint32_t y) {
    return KitColour{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 4), 0, 255};
  });
  const auto chain = build_mip_chain(image, TextureFormat::of(TextureFormatTag::DXT1), 4);
  ASSERT_TRUE(chain);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  for (const TextureMip& mip : *chain) sizes.emplace_back(mip.usize, mip.vsize);
  // The chain stops at 16 × 4 because the height has reached 4, though the width could still be
  // halved.
  EXPECT_EQ(sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}}));
  // Level 2 must equal the picture halved twice and then encoded, which would not hold if levels
  // were made from compressed data.
  EXPECT_EQ((*chain)[2].data, encoded(halve_image(halve_image(image)), TextureFormatTag::DXT1));
  EXPECT_EQ((*chain)[4].jump_mark, 0u);

  // The smallest of these equals the height of 64, so the first level already meets the stopping
  // rule.
  for (const std::uint32_t min_side : {64u, 256u, 1000u})
    EXPECT_EQ(build_mip_chain(image, TextureFormat::of(TextureFormatTag::L8), min_side)->size(), 1u) << min_side;
  // A 1-pixel side ends the chain even when asked for a smallest side of 0.
  EXPECT_EQ(build_mip_chain(flat_picture(8, 1, {}), TextureFormat::of(TextureFormatTag::RGBA8), 0)->size(), 1u);

  const auto refused = build_mip_chain(image, TextureFormat::of(TextureFormatTag::RGB8), 4);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "RGB8 kann ich noch nicht packen");
}

}  // namespace
}  // namespace bs
