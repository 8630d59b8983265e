#include "bild/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <memory>
#include <random>

#include "bild/png_filter.h"
#include "bild/png_format.h"
#include "testkit/files.h"
#include "testkit/png_writer.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A PNG built chunk by chunk, for forms and faults that the program's own writer never makes.
struct PngBuilder {
  Bytes bytes{png::kSignature.begin(), png::kSignature.end()};

  PngBuilder& header(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour,
                     std::uint8_t interlace = 0) {
    std::uint8_t d[13] = {};
    png::store_be32(d, width);
    png::store_be32(d + 4, height);
    d[8] = depth;
    d[9] = colour;
    d[12] = interlace;
    return chunk("IHDR", Bytes(d, d + 13));
  }
  PngBuilder& chunk(std::string_view type, const Bytes& data) {
    png::append_chunk(bytes, type, data);
    return *this;
  }
  // Scanlines as they are (filter bytes included), deflated into one IDAT chunk.
  PngBuilder& image_data(const Bytes& scanlines) {
    uLongf size = compressBound(static_cast<uLong>(scanlines.size()));
    Bytes z(size);
    compress2(z.data(), &size, scanlines.data(), static_cast<uLong>(scanlines.size()), 9);
    z.resize(size);
    return chunk("IDAT", z);
  }
  PngBuilder& end() { return chunk("IEND", {}); }
};

// Rows of raw bytes, each behind filter byte 0.
Bytes unfiltered(const std::vector<Bytes>& rows) {
  Bytes out;
  for (const Bytes& row : rows) {
    out.push_back(0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

RgbaImage picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  RgbaImage image{Bytes(std::size_t{width} * height * 4), width, height};
  std::mt19937 random(seed);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 7 + y);  // smooth parts for the filters to find
      p[1] = static_cast<std::uint8_t>(y * 3);
      p[2] = static_cast<std::uint8_t>(random());
      p[3] = static_cast<std::uint8_t>(x % 5 == 0 ? random() : 255);
    }
  return image;
}

std::string decode_error(const Bytes& bytes) {
  auto decoded = decode_png(bytes);
  return decoded ? std::string("(decoded)") : decoded.error();
}

TEST(Png, EncodeAndDecodeGiveBackThePicture) {
  for (const auto& [w, h] : {std::pair{1u, 1u}, {3u, 2u}, {17u, 9u}, {64u, 33u}}) {
    const RgbaImage image = picture(w, h, w * 100 + h);
    auto encoded = encode_png(image);
    ASSERT_TRUE(encoded) << encoded.error();
    auto decoded = decode_png(*encoded);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, image) << w << "x" << h;
  }
}

TEST(Png, SaveThenLoadGivesIdenticalPixelsWithAlpha) {
  testkit::TempDir dir("png");
  const RgbaImage image = picture(40, 25, 7);
  const auto path = dir.path() / "bild.png";
  testkit::write_text(path, "old content that must go");
  ASSERT_TRUE(save_png(path, image));
  auto loaded = load_png_file(path);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, image);
}

TEST(Png, LowDepthGreyRgbAndPaletteExpandToRgba) {
  // 8-bit grey: (g, g, g, 255); 8-bit RGB: alpha 255.
  auto grey = decode_png(PngBuilder().header(2, 1, 8, 0).image_data(unfiltered({{0, 200}})).end().bytes);
  ASSERT_TRUE(grey) << grey.error();
  EXPECT_EQ(grey->pixels, (Bytes{0, 0, 0, 255, 200, 200, 200, 255}));

  auto rgb = decode_png(PngBuilder().header(1, 1, 8, 2).image_data(unfiltered({{1, 2, 3}})).end().bytes);
  ASSERT_TRUE(rgb) << rgb.error();
  EXPECT_EQ(rgb->pixels, (Bytes{1, 2, 3, 255}));

  // 2-bit grey, four pixels 0..3 in one byte: scaled to 0, 85, 170, 255; tRNS names value 2.
  auto keyed = decode_png(PngBuilder()
                              .header(4, 1, 2, 0)
                              .chunk("tRNS", {0, 2})
                              .image_data(unfiltered({{0b00011011}}))
                              .end()
                              .bytes);
  ASSERT_TRUE(keyed) << keyed.error();
  EXPECT_EQ(keyed->pixels, (Bytes{0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 0, 255, 255, 255, 255}));

  // 1-bit palette with three entries; index 1 has alpha from tRNS. Without tRNS alpha is 255.
  const Bytes plte = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  const Bytes scan = unfiltered({{0b01000000}});
  auto with_trns =
      decode_png(PngBuilder().header(2, 1, 1, 3).chunk("PLTE", plte).chunk("tRNS", {255, 7}).image_data(scan).end().bytes);
  ASSERT_TRUE(with_trns) << with_trns.error();
  EXPECT_EQ(with_trns->pixels, (Bytes{10, 20, 30, 255, 40, 50, 60, 7}));
  auto without = decode_png(PngBuilder().header(2, 1, 1, 3).chunk("PLTE", plte).image_data(scan).end().bytes);
  ASSERT_TRUE(without) << without.error();
  EXPECT_EQ(without->pixels, (Bytes{10, 20, 30, 255, 40, 50, 60, 255}));
  // An index past the palette shows opaque black.
  auto past = decode_png(PngBuilder().header(2, 1, 1, 3).chunk("PLTE", {1, 2, 3}).image_data(scan).end().bytes);
  ASSERT_TRUE(past) << past.error();
  EXPECT_EQ(past->pixels, (Bytes{1, 2, 3, 255, 0, 0, 0, 255}));
}

TEST(Png, SixteenBitRgbaKeepsTheHighByte) {
  // Samples 255, 256, 511 and 65535 as R, G, B, A of one pixel.
  auto decoded = decode_png(
      PngBuilder().header(1, 1, 16, 6).image_data(unfiltered({{0x00, 0xFF, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF}})).end().bytes);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->pixels, (Bytes{0, 1, 1, 255}));
}

TEST(Png, SixteenBitGreyIsRefusedByForm) {
  for (const std::uint8_t colour : {0, 4}) {
    const Bytes row(colour == 0 ? 2 : 4, 0x80);
    EXPECT_EQ(decode_error(PngBuilder().header(1, 1, 16, colour).image_data(unfiltered({row})).end().bytes),
              "PNG-Form GrayscaleAlpha/Sixteen kann ich nicht lesen");
  }
}

// Scanlines of an 8-bit RGBA picture in the seven Adam7 passes, filter byte 0 throughout.
Bytes adam7_scanlines(const RgbaImage& image) {
  Bytes out;
  for (const png::Pass& pass : png::kAdam7) {
    const std::uint32_t columns = pass.columns(image.width);
    for (std::uint32_t r = 0; columns != 0 && r < pass.rows(image.height); ++r) {
      out.push_back(0);
      const std::uint32_t y = pass.y0 + r * pass.dy;
      for (std::uint32_t c = 0; c < columns; ++c) {
        const std::size_t at = (std::size_t{y} * image.width + pass.x0 + c * pass.dx) * 4;
        out.insert(out.end(), image.pixels.begin() + at, image.pixels.begin() + at + 4);
      }
    }
  }
  return out;
}

TEST(Png, InterlacedPictureMatchesItsPlainTwin) {
  for (const auto& [w, h] : {std::pair{1u, 1u}, {5u, 3u}, {13u, 11u}}) {
    const RgbaImage image = picture(w, h, 3);
    auto decoded = decode_png(PngBuilder().header(w, h, 8, 6, 1).image_data(adam7_scanlines(image)).end().bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, image) << w << "x" << h;
  }
}

TEST(Png, EveryFilterIsUndoneForEveryPixelWidth) {
  // Rows filtered by a plain reference of each filter must come back unchanged.
  auto paeth = [](int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  std::mt19937 random(11);
  for (unsigned bpp = 1; bpp <= 8; ++bpp) {
    const std::size_t length = bpp * 9;
    Bytes prior(length), raw(length);
    for (auto& v : prior) v = static_cast<std::uint8_t>(random());
    for (auto& v : raw) v = static_cast<std::uint8_t>(random());
    for (std::uint8_t filter = 0; filter <= 4; ++filter) {
      Bytes row(length);
      for (std::size_t i = 0; i < length; ++i) {
        const int a = i >= bpp ? raw[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
        const int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, c) : 0;
        row[i] = static_cast<std::uint8_t>(raw[i] - predicted);
      }
      ASSERT_TRUE(png::unfilter_row(filter, row.data(), prior.data(), length, bpp));
      EXPECT_EQ(row, raw) << "filter " << int{filter} << ", " << bpp << " bytes per pixel";
    }
  }
  Bytes row(4), prior(4);
  EXPECT_FALSE(png::unfilter_row(5, row.data(), prior.data(), 4, 4));
}

TEST(Png, DamagedDataGivesTheReadersErrors) {
  const Bytes good = PngBuilder().header(2, 2, 8, 2).image_data(unfiltered({Bytes(6, 1), Bytes(6, 2)})).end().bytes;
  ASSERT_TRUE(decode_png(good));

  Bytes bad_crc = good;
  bad_crc[8 + 8 + 5] ^= 1;  // a byte of the IHDR data
  Bytes bad_filter = PngBuilder().header(1, 1, 8, 2).image_data({7, 1, 2, 3}).end().bytes;
  Bytes short_data = PngBuilder().header(2, 2, 8, 2).image_data(unfiltered({Bytes(6, 1)})).end().bytes;
  Bytes no_palette = PngBuilder().header(1, 1, 8, 3).image_data({0, 0}).end().bytes;
  Bytes unknown_critical = PngBuilder().header(1, 1, 8, 2).chunk("ABCD", {}).image_data({0, 1, 2, 3}).end().bytes;
  Bytes depth = PngBuilder().header(1, 1, 4, 2).image_data({0, 0}).end().bytes;

  const std::vector<std::pair<Bytes, std::string>> cases = {
      {{}, "PNG: keine PNG-Daten (Signatur fehlt)"},
      {bad_crc, "PNG: Chunk IHDR mit falscher Pruefsumme"},
      {bad_filter, "PNG: unbekannter Zeilenfilter 7 in Zeile 0"},
      {short_data, "PNG: Bilddaten enden vorzeitig"},
      {no_palette, "PNG: PLTE fehlt vor den Bilddaten"},
      {unknown_critical, "PNG: unbekannter kritischer Chunk ABCD"},
      {depth, "PNG: Bittiefe 4 passt nicht zum Farbtyp 2"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(decode_error(bytes), text);
}

TEST(Png, DamagedAncillaryChunksAreIgnored) {
  Bytes trns_with_bad_crc = PngBuilder().header(1, 1, 8, 0).chunk("tRNS", {0, 9}).image_data({0, 9}).end().bytes;
  trns_with_bad_crc[8 + 25 + 8] ^= 0xFF;  // the tRNS data, so its CRC no longer matches
  auto decoded = decode_png(trns_with_bad_crc);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->pixels, (Bytes{9, 9, 9, 255}));

  auto noted = decode_png(
      PngBuilder().header(1, 1, 8, 0).chunk("tEXt", {'a', 0, 'b'}).image_data({0, 9}).end().bytes);
  ASSERT_TRUE(noted) << noted.error();
}

TEST(Png, EveryTruncationFailsWithoutReadingPastTheEnd) {
  const Bytes good = *encode_png(picture(9, 7, 5));
  for (std::size_t size = 0; size + 12 < good.size(); ++size) {
    // A fresh allocation of exactly `size` bytes, so that the sanitizer sees any overread.
    auto copy = std::make_unique<std::uint8_t[]>(size);
    std::copy_n(good.begin(), size, copy.get());
    EXPECT_FALSE(decode_png({copy.get(), size})) << size;
  }
}

TEST(Png, PictureTooLargeForMemoryIsRefusedBeforeAllocating) {
  // 65536 × 65536 pixels would need 16 GiB; the header alone must be refused.
  const Bytes huge = PngBuilder().header(65536, 65536, 8, 6).image_data(unfiltered({Bytes(4, 0)})).end().bytes;
  EXPECT_EQ(decode_error(huge), "PNG 65536x65536: 17179869184 Byte sind zu viel fuer ein Bild");
  // A size that fits but that the tiny compressed data could never fill is refused as well.
  const Bytes wide = PngBuilder().header(30000, 30000, 8, 0).image_data(unfiltered({Bytes(1, 0)})).end().bytes;
  EXPECT_EQ(decode_error(wide), "PNG: 10 Byte Bilddaten reichen nicht fuer ein Bild von 30000x30000");
  // 1-bit rows are small enough for a short file, but the picture is checked to the last row
  // before anything is allocated for it.
  const Bytes short_file = testkit::short_png_with_huge_header();
  EXPECT_LT(short_file.size(), 13'000u);
  EXPECT_EQ(decode_error(short_file), "PNG: unbekannter Zeilenfilter 9 in Zeile 0");
  // A row longer than the reader's memory limit allows.
  const Bytes long_row = PngBuilder().header(20'000'000, 1, 16, 6).image_data(unfiltered({Bytes(8, 0)})).end().bytes;
  EXPECT_EQ(decode_error(long_row),
            "PNG: Zeilen von 160000000 Byte ueberschreiten die Speichergrenze von 67108864 Byte");
}

TEST(Png, PicturesLargerThanTheMemoryLimitStillDecode) {
  // 4100 × 4100 RGBA is 67 MB, past the reader's limit: its data is read once to the end before
  // the picture is allocated, then decoded.
  RgbaImage image{Bytes(std::size_t{4100} * 4100 * 4), 4100, 4100};
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i / 4 % 4100 / 16);
  ASSERT_GT(image.pixels.size(), kPngReaderMemoryLimit);
  auto encoded = encode_png(image);
  ASSERT_TRUE(encoded) << encoded.error();
  auto decoded = decode_png(*encoded);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_TRUE(*decoded == image);
}

TEST(Png, EncodeRefusesPicturesThatBreakTheInvariant) {
  EXPECT_EQ(encode_png(RgbaImage{Bytes(12), 2, 2}).error(), "PNG: Bild 2x2 hat 12 Byte statt 16");
  EXPECT_EQ(encode_png(RgbaImage{}).error(), "PNG: ein Bild von 0x0 laesst sich nicht schreiben");
}

TEST(Png, FileErrorsNameThePath) {
  testkit::TempDir dir("png");
  const auto missing = dir.path() / "fehlt.png";
  auto loaded = load_png_file(missing);
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(loaded.error().starts_with(path_to_utf8(missing) + ": ")) << loaded.error();
  EXPECT_GT(loaded.error().size(), path_to_utf8(missing).size() + 2);

  const auto unwritable = dir.path() / "kein-ordner" / "bild.png";
  auto saved = save_png(unwritable, picture(2, 2, 1));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with(path_to_utf8(unwritable) + ": ")) << saved.error();

  // Decoder errors come without the path.
  const auto junk = dir.path() / "junk.png";
  testkit::write_text(junk, "no picture");
  EXPECT_EQ(load_png_file(junk).error(), "PNG: keine PNG-Daten (Signatur fehlt)");
}

}  // namespace
}  // namespace bs
