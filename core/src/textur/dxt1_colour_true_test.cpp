#include "textur/dxt1_colour_true.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "sha256/sha256.h"
#include "testkit/pictures.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;
using KitColour = testkit::Colour;
using testkit::flat_picture;
using testkit::picture;

// Two left columns one colour, two right columns another.
RgbaImage halves(KitColour left, KitColour right) {
  return picture(4, 4, [=](std::uint32_t x, std::uint32_t) { return x < 2 ? left : right; });
}

struct GoldenBlock {
  const char* name;
  RgbaImage block;
  Bytes with_hue;
  Bytes without_hue;
};

TEST(CompressDxt1, GoldenBlocks) {
  const GoldenBlock cases[] = {
      // White: the pair (62 green, 63 green) is the first to reach error 0; all indices 0.
      {"white", flat_picture(4, 4, {255, 255, 255, 255}), {0xFF, 0xFF, 0xDF, 0xFF, 0, 0, 0, 0}, {0xFF, 0xFF, 0xDF, 0xFF, 0, 0, 0, 0}},
      {"black", flat_picture(4, 4, {0, 0, 0, 255}), Bytes(8, 0), Bytes(8, 0)},
      {"red", flat_picture(4, 4, {255, 0, 0, 255}), {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}, {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}},
      // Grey 128 lies between two 5:6:5 greys: every texel takes entry 2, (129, 128, 129).
      {"grey", flat_picture(4, 4, {128, 128, 128, 255}), {0x10, 0x84, 0xEF, 0x7B, 0xAA, 0xAA, 0xAA, 0xAA},
       {0x10, 0x84, 0xEF, 0x7B, 0xAA, 0xAA, 0xAA, 0xAA}},
      {"black and white halves", halves({0, 0, 0, 255}, {255, 255, 255, 255}), {0xFF, 0xFF, 0x00, 0x00, 5, 5, 5, 5},
       {0xFF, 0xFF, 0x00, 0x00, 5, 5, 5, 5}},
      // Green against red: every offset is perpendicular to the start axis, both line ends lie at
      // the mean, and the measures pick different olive pairs.
      {"green and red halves", halves({0, 255, 0, 255}, {255, 0, 0, 255}), {0xC1, 0x83, 0x20, 0x7C, 5, 5, 5, 5},
       {0xC0, 0x83, 0x20, 0x7C, 5, 5, 5, 5}},
  };
  for (const GoldenBlock& c : cases) {
    EXPECT_EQ(compress_dxt1(c.block, true), c.with_hue) << c.name;
    EXPECT_EQ(compress_dxt1(c.block, false), c.without_hue) << c.name;
  }
}

TEST(CompressDxt1, SizesAndEdgeRepetition) {
  const auto colour = [](std::uint32_t x, std::uint32_t y) {
    return KitColour{static_cast<std::uint8_t>(x * 60), static_cast<std::uint8_t>(255 - y * 50),
                  static_cast<std::uint8_t>((x * 7 + y * 31) % 256), 255};
  };
  const RgbaImage odd = picture(5, 5, colour);
  const RgbaImage padded = picture(8, 8, [&](std::uint32_t x, std::uint32_t y) { return colour(std::min(x, 4u), std::min(y, 4u)); });
  const Bytes bytes = compress_dxt1(odd, true);
  EXPECT_EQ(bytes.size(), 32u);
  EXPECT_EQ(bytes, compress_dxt1(padded, true));

  EXPECT_EQ(compress_dxt1(flat_picture(1, 1, {30, 60, 90, 0}), false), compress_dxt1(flat_picture(4, 4, {30, 60, 90, 255}), false));
  EXPECT_TRUE(compress_dxt1(RgbaImage{}, true).empty());
  EXPECT_TRUE(compress_dxt1(RgbaImage{{}, 0, 7}, true).empty());
}

TEST(CompressDxt1, AlphaNeverChangesTheOutput) {
  std::uint32_t seed = 99;
  const auto noise = [&seed](std::uint32_t, std::uint32_t) {
    KitColour c;
    for (auto& v : c) v = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    return c;
  };
  RgbaImage image = picture(12, 8, noise);
  // Half the blocks one colour, so the one-colour path is covered too.
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    if ((i / 4) % 12 >= 6) image.pixels[i] = 10, image.pixels[i + 1] = 20, image.pixels[i + 2] = 30;
  RgbaImage opaque = image;
  for (std::size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
  for (const bool keep_hue : {true, false}) EXPECT_EQ(compress_dxt1(image, keep_hue), compress_dxt1(opaque, keep_hue));
}

// Noise with one-colour blocks among it (four colours, repeated over many rows), so the threads'
// one-colour caches are used as well as the full search.
RgbaImage patchy_noise(std::uint32_t width, std::uint32_t height) {
  return picture(width, height, [](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t block = x / 4 + y / 4;
    if (block % 3 == 0) {
      const auto shade = static_cast<std::uint8_t>(40 + 50 * (block / 3 % 4));
      return KitColour{shade, static_cast<std::uint8_t>(255 - shade), 90, 255};
    }
    std::uint32_t h = x * 73856093u ^ y * 19349663u;
    h = (h ^ (h >> 13)) * 0x5bd1e995u;
    return KitColour{static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h >> 16), static_cast<std::uint8_t>(h >> 24), 255};
  });
}

TEST(CompressDxt1, SameBytesOnEveryThreadCount) {
  struct Case {
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {1, 1},    // one block
      {5, 3},    // partial blocks on both sides, one block row
      {37, 45},  // 12 block rows: not a multiple of 4 × the thread counts 5 and 7
      {64, 7},   // 2 block rows, fewer than the threads asked for
      {130, 66}, // 17 rows of 33 blocks
  };
  for (const Case& c : cases) {
    const RgbaImage image = patchy_noise(c.width, c.height);
    for (const bool keep_hue : {true, false}) {
      const Bytes one = compress_dxt1(image, keep_hue, 1);
      ASSERT_EQ(one.size(), std::size_t{(c.width + 3) / 4} * ((c.height + 3) / 4) * 8);
      for (const unsigned threads : {0u, 2u, 3u, 5u, 7u, 32u})
        EXPECT_EQ(compress_dxt1(image, keep_hue, threads), one)
            << c.width << "x" << c.height << " hue " << keep_hue << " threads " << threads;
    }
  }
}

// Pictures of the kinds the compressor meets, each with blocks over the right and bottom edges:
// smooth ramps, noise, hard-edged saturated shapes, a shaded photo-like scene with grain, and
// near-grey texels a step or two apart (many pairs tie, so the earliest must win).
RgbaImage golden_picture(const std::string& kind) {
  constexpr std::uint32_t kWidth = 130, kHeight = 98;
  std::uint32_t seed = 5;
  const auto random = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
  const auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); };
  return picture(kWidth, kHeight, [&](std::uint32_t x, std::uint32_t y) -> KitColour {
    const double u = double(x) / kWidth, v = double(y) / kHeight;
    if (kind == "gradients")
      return {byte(255 * u), byte(255 * v), byte(127.5 + 127.5 * std::sin(6 * (u + v)) * std::cos(4 * (u - v))), 255};
    if (kind == "noise")
      return {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), 255};
    if (kind == "edges") {
      const bool stripe = (x + 2 * y) / 7 % 2 == 0, ring = std::hypot(u - 0.5, v - 0.5) < 0.3;
      if (ring) return stripe ? KitColour{255, 0, 255, 255} : KitColour{0, 255, 0, 255};
      return stripe ? KitColour{250, 240, 0, 255} : KitColour{0, 20, 200, 255};
    }
    if (kind == "photo") {
      const bool disc = std::hypot(u - 0.6, v - 0.4) < 0.25;
      const double grain = double(random() >> 4) - 7.5;
      return {byte((disc ? 200 - 120 * v : 60 + 100 * u) + grain), byte((disc ? 90 + 60 * u : 110 + 80 * v * v) + grain),
              byte((disc ? 40 : 170 - 90 * v) + grain), 255};
    }
    const auto grey = static_cast<std::uint8_t>(100 + (x / 3 + y / 5) % 5);
    return {grey, static_cast<std::uint8_t>(grey + random() % 2), grey, 255};
  });
}

// The whole output of each picture under both measures, kept as its SHA-256: any change to the
// chosen pairs, their order in the block or the indices shows here.
TEST(CompressDxt1, GoldenPictures) {
  struct Case {
    const char* kind;
    const char* with_hue;
    const char* without_hue;
  };
  const Case cases[] = {
      {"gradients", "e61d80a3c34a35c12b538d0e00922b6bcaea55bf4f987e5d36e03b2bee8536cd",
       "097f7129f226eacd7506763ab7913791a035e8488846e90763217d422a079421"},
      {"noise", "fd9c219a25dfc94e69474b28f9853a9091b7173d100664a0e431f9b97a6d6619",
       "10a2e17ecee71e98fe6aa4f81154966ff06e01c237d9e1723e01113c056c5468"},
      {"edges", "50748bf58b741995468e5d2d23df7e86e2030ddd8b2b31e2f0e324967c913cac",
       "c8be9c9658e51bdf63e2845fcbdf4b8e07fcd99a9449482654081c1d7db2e05f"},
      {"photo", "94d61ea79808e07d5305ecbee454f848dd1b8f0921278097bd79563ae384bd7a",
       "eed49c82af40e006b64b3d4da9b6153777d6a2df273e1bfd6fe3f9c629bc470d"},
      {"near grey", "67206b5224fb0312c78c2595920e42e9d92c41392cf020809d6ec2a6ffd65882",
       "f1abff1b489ff1d4a7a973d01dd876f79d459cfff2022232ff34ae9205804a45"},
  };
  for (const Case& c : cases) {
    const RgbaImage image = golden_picture(c.kind);
    EXPECT_EQ(sha256_hex(compress_dxt1(image, true, 1)), c.with_hue) << c.kind;
    EXPECT_EQ(sha256_hex(compress_dxt1(image, false, 1)), c.without_hue) << c.kind;
  }
}

}  // namespace
}  // namespace bs
