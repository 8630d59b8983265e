// The PNG codec checked against libpng, a reader and writer no one here wrote: pictures of every
// PNG form written by libpng, and every PNG that the system's packages ship, must decode to the
// same pixels as libpng gives with the same expansions; what we write, libpng must read back.
// Native only: there is no libpng for the Windows build.

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <variant>

#include "bild/png.h"
#include "testkit/files.h"
#include "testkit/libpng_reader.h"
#include "testkit/libpng_writer.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Refused {};  // a form the program does not read (16-bit grey)
struct Failed {
  std::string message;
};
using Outcome = std::variant<RgbaImage, Refused, Failed>;

// libpng with the expansions the program asks of its reader, then the program's own conversion.
Outcome decode_with_libpng(const Bytes& bytes) {
  testkit::LibpngPicture picture;
  if (!testkit::read_with_libpng(bytes, picture)) return Failed{picture.error};
  const std::uint32_t width = picture.width;
  const std::uint32_t height = picture.height;
  const int colour = picture.colour;
  const int depth = picture.depth;
  RgbaImage image{Bytes(std::size_t{width} * height * 4), width, height};
  const Bytes& in = picture.pixels;
  if (colour == PNG_COLOR_TYPE_GRAY_ALPHA && depth == 8) {
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
      image.pixels[i * 4] = image.pixels[i * 4 + 1] = image.pixels[i * 4 + 2] = in[i * 2];
      image.pixels[i * 4 + 3] = in[i * 2 + 1];
    }
  } else if (colour == PNG_COLOR_TYPE_RGB_ALPHA && depth == 8) {
    std::copy_n(in.begin(), image.pixels.size(), image.pixels.begin());
  } else if (colour == PNG_COLOR_TYPE_RGB_ALPHA && depth == 16) {
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = in[i * 2];
  } else {
    return Refused{};
  }
  return image;
}

struct WriteSpec {
  std::uint32_t width, height;
  int depth, colour, interlace;
  bool transparency;
};

// Everything libpng needs to write one picture, prepared before libpng runs so that an error
// (a longjmp) skips nothing that needs destroying.
struct WriteJob {
  WriteSpec spec;
  int level = 6;
  Bytes pixels;
  std::vector<png_bytep> rows;
  std::vector<png_color> palette;
  std::vector<png_byte> alpha;
  int alpha_count = 0;
  png_color_16 key{};
  Bytes out;
};

bool run_libpng_writer(WriteJob& job) {
  WriteJob* const j = &job;
  return testkit::write_with_libpng(j->out, j->rows.data(), [j](png_structp png, png_infop info) {
    png_set_IHDR(png, info, j->spec.width, j->spec.height, j->spec.depth, j->spec.colour, j->spec.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_ALL_FILTERS);
    png_set_compression_level(png, j->level);
    if (j->spec.colour == 3) {
      png_set_PLTE(png, info, j->palette.data(), static_cast<int>(j->palette.size()));
      png_set_check_for_invalid_index(png, -1);  // keep indices past the palette; readers show them black
    }
    if (j->spec.transparency) {
      if (j->spec.colour == 3) png_set_tRNS(png, info, j->alpha.data(), j->alpha_count, nullptr);
      else png_set_tRNS(png, info, nullptr, 0, &j->key);
    }
  });
}

// A picture of random samples in the given form, written by libpng with every filter allowed.
Bytes write_with_libpng(const WriteSpec& spec, std::mt19937& random) {
  WriteJob job;
  job.spec = spec;
  job.level = static_cast<int>(random() % 10);
  const int channels = spec.colour == 0 || spec.colour == 3 ? 1 : spec.colour == 4 ? 2 : spec.colour == 2 ? 3 : 4;
  const std::size_t row_bytes = (std::size_t{spec.width} * channels * spec.depth + 7) / 8;
  job.pixels.resize(row_bytes * spec.height);
  for (auto& b : job.pixels) b = static_cast<std::uint8_t>(random());
  if (spec.colour == 3) {
    const int size = 1 + static_cast<int>(random() % (1u << spec.depth));
    job.palette.resize(size);
    for (auto& c : job.palette)
      c = {static_cast<png_byte>(random()), static_cast<png_byte>(random()), static_cast<png_byte>(random())};
    job.alpha.resize(size);
    for (auto& a : job.alpha) a = static_cast<png_byte>(random());
    job.alpha_count = 1 + static_cast<int>(random() % size);
  }
  // The transparent colour is taken from the picture's first pixel, so that it occurs.
  const unsigned max = (1u << spec.depth) - 1;
  auto sample = [&](int i) -> png_uint_16 {
    if (spec.depth == 16) return static_cast<png_uint_16>(job.pixels[i * 2] << 8 | job.pixels[i * 2 + 1]);
    if (spec.depth == 8) return job.pixels[i];
    return static_cast<png_uint_16>((job.pixels[0] >> (8 - spec.depth)) & max);
  };
  if (spec.colour == 0) job.key.gray = sample(0);
  if (spec.colour == 2) job.key = {0, sample(0), sample(1), sample(2), 0};
  job.rows.resize(spec.height);
  for (std::uint32_t y = 0; y < spec.height; ++y) job.rows[y] = job.pixels.data() + y * row_bytes;
  if (!run_libpng_writer(job)) {
    ADD_FAILURE() << "libpng could not write the test picture";
    return {};
  }
  return std::move(job.out);
}

// Our decoder against libpng on one file; returns a description of a difference, or "".
std::string compare_with_libpng(const Bytes& bytes) {
  const Outcome expected = decode_with_libpng(bytes);
  const auto ours = decode_png(bytes);
  if (const auto* image = std::get_if<RgbaImage>(&expected)) {
    if (!ours) return "libpng reads it, we fail: " + ours.error();
    if (ours->width != image->width || ours->height != image->height) return "sizes differ";
    const auto diff = std::mismatch(ours->pixels.begin(), ours->pixels.end(), image->pixels.begin());
    if (diff.first != ours->pixels.end())
      return "pixels differ at byte " + std::to_string(diff.first - ours->pixels.begin());
    return "";
  }
  if (std::holds_alternative<Refused>(expected)) {
    if (ours) return "we read a form that must be refused";
    if (ours.error() != "PNG-Form GrayscaleAlpha/Sixteen kann ich nicht lesen") return "wrong refusal: " + ours.error();
    return "";
  }
  if (ours) return "libpng fails (" + std::get<Failed>(expected).message + "), we read it";
  return "";
}

TEST(PngAgainstLibpng, EveryColourTypeDepthAndInterlaceWrittenByLibpng) {
  const std::vector<std::pair<int, std::vector<int>>> forms = {
      {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {3, 2}, {7, 9}, {33, 17}, {64, 5}};
  std::mt19937 random(2024);
  int compared = 0;
  for (const auto& [colour, depths] : forms)
    for (const int depth : depths)
      for (const int interlace : {0, 1})
        for (const bool transparency : {false, true})
          for (const auto& [w, h] : sizes) {
            if (transparency && (colour == 4 || colour == 6)) continue;
            const WriteSpec spec{w, h, depth, colour, interlace, transparency};
            const Bytes bytes = write_with_libpng(spec, random);
            ASSERT_FALSE(bytes.empty());
            EXPECT_EQ(compare_with_libpng(bytes), "")
                << "colour type " << colour << ", depth " << depth << ", interlace " << interlace << ", tRNS "
                << transparency << ", " << w << "x" << h;
            ++compared;
          }
  EXPECT_EQ(compared, 260);
}

TEST(PngAgainstLibpng, PicturesPastTheMemoryLimitWithSmallRows) {
  // 1-bit grey of 4100 × 4100 pixels: 2 MB of rows for a 67 MB picture, which is checked to the
  // last row before it is allocated. Plain and interlaced.
  std::mt19937 random(77);
  for (const int interlace : {0, 1}) {
    const Bytes bytes = write_with_libpng({4100, 4100, 1, 0, interlace, false}, random);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(compare_with_libpng(bytes), "") << "interlace " << interlace;
  }
}

TEST(PngAgainstLibpng, WhatWeWriteLibpngReadsBack) {
  std::mt19937 random(5);
  for (const auto& [w, h] : {std::pair{1u, 1u}, {31u, 7u}, {200u, 150u}}) {
    RgbaImage image{Bytes(std::size_t{w} * h * 4), w, h};
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
      image.pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? random() : (i / 4) % w + (i % 4) * 30);
    const auto encoded = encode_png(image);
    ASSERT_TRUE(encoded) << encoded.error();
    const Outcome read = decode_with_libpng(*encoded);
    ASSERT_TRUE(std::holds_alternative<RgbaImage>(read)) << std::get<Failed>(read).message;
    EXPECT_EQ(std::get<RgbaImage>(read), image);
  }
}

TEST(PngAgainstLibpng, EveryPngTheSystemShips) {
  // A fixed spread over the sorted list keeps the run to a few seconds; the time budget is only
  // a guard for machines with very large pictures.
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           "/usr/share", std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() == ".png" && it->is_regular_file(ec) && it->file_size(ec) <= 4u * 1024 * 1024)
      files.push_back(it->path());
  }
  if (files.empty()) GTEST_SKIP() << "no PNG files under /usr/share";
  std::sort(files.begin(), files.end());
  constexpr std::size_t kMaxFiles = 300;
  const std::size_t stride = (files.size() + kMaxFiles - 1) / kMaxFiles;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  std::size_t compared = 0;
  for (std::size_t i = 0; i < files.size() && std::chrono::steady_clock::now() < deadline; i += stride) {
    const Bytes bytes = testkit::read_file(files[i]);
    EXPECT_EQ(compare_with_libpng(bytes), "") << files[i];
    ++compared;
  }
  RecordProperty("compared", static_cast<int>(compared));
  std::cout << "compared " << compared << " of " << files.size() << " PNG files\n";
  EXPECT_GE(compared, std::min<std::size_t>(files.size(), 50));
}

}  // namespace
}  // namespace bs
