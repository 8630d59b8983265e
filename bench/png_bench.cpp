// The PNG codec beside libpng on one 2048 × 2048 RGBA picture, in the same run.
// Goals: decoding within 1.2× of libpng's time, encoding (zlib level 6) within 1.5×.
// Both decoders read the same file, written by libpng with its default settings; libpng is
// asked for the same 8-bit RGBA result that the program's reader gives.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "bild/png.h"
#include "testkit/libpng_reader.h"
#include "testkit/libpng_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSide = 2048;

// A texture-like sheet: smooth gradients, hard-edged panels, fine noise and an alpha mask, so
// that every row filter has rows to win.
const bs::RgbaImage& sheet() {
  // The sheet is made once, on the first call, and then shared by the benchmarks; each fetches its
  // input before its loop, so this work stays out of the timings.
  static const bs::RgbaImage image = [] {
    bs::RgbaImage out{Bytes(std::size_t{kSide} * kSide * 4), kSide, kSide};
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) {
        // Unsigned overflow wraps, and with a fixed seed and a row-by-row walk the picture is the
        // same in every run.
        noise = noise * 1664525u + 1013904223u;
        std::uint8_t* p = &out.pixels[(std::size_t{y} * kSide + x) * 4];
        // Panels are 256-texel tiles in diagonal stripes: tile (1, 2) sums to 3 and is one, tile
        // (1, 1) sums to 2 and is not.
        const bool panel = ((x / 256) + (y / 256)) % 3 == 0;
        const std::uint32_t grain = (noise >> 24) & 7;
        // The casts wrap modulo 256: at x = 2047 with grain 7 the sum is 255 + 7 = 262, stored as
        // 6, which puts a hard edge into the gradient.
        p[0] = static_cast<std::uint8_t>(panel ? 40 + grain : (x / 8 + grain));
        p[1] = static_cast<std::uint8_t>(panel ? 90 : (y / 8 + ((x * y) >> 12)));
        p[2] = static_cast<std::uint8_t>(((x ^ y) & 0x3F) + grain * 3);
        // Transparent tiles keep their colours, so both codecs still have to carry the detail
        // under alpha 0.
        p[3] = static_cast<std::uint8_t>((x / 64 + y / 64) % 5 == 0 ? 0 : 255);
      }
    return out;
  }();
  return image;
}

// The image and the row pointers are borrowed, so the picture must outlive the job and its pixels
// must not be reallocated; only the output bytes are owned.
struct LibpngWrite {
  const bs::RgbaImage* image;
  std::vector<png_bytep> rows;
  Bytes out;
};

bool libpng_encode(LibpngWrite& job) {
  const bs::RgbaImage* const image = job.image;
  return bs::testkit::write_with_libpng(job.out, job.rows.data(), [image](png_structp png, png_infop info) {
    png_set_IHDR(png, info, image->width, image->height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
  });
}

LibpngWrite prepare_write(const bs::RgbaImage& image) {
  LibpngWrite job{&image, {}, {}};
  for (std::uint32_t y = 0; y < image.height; ++y)
    job.rows.push_back(const_cast<png_bytep>(image.pixels.data()) + std::size_t{y} * image.width * 4);
  // Room for the raw size, 16 MiB here, spares the output from growing step by step while libpng
  // writes.
  job.out.reserve(image.pixels.size());
  return job;
}

const Bytes& libpng_file() {
  static const Bytes bytes = [] {
    LibpngWrite job = prepare_write(sheet());
    libpng_encode(job);
    return job.out;
  }();
  return bytes;
}

void BM_PngDecode2048Ours(benchmark::State& state) {
  const Bytes& file = libpng_file();
  for (auto _ : state) {
    auto image = bs::decode_png(file);
    if (!image) state.SkipWithError(image.error().c_str());
    benchmark::DoNotOptimize(image);
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_PngDecode2048Ours)->Unit(benchmark::kMillisecond);

void BM_PngDecode2048Libpng(benchmark::State& state) {
  const Bytes& file = libpng_file();
  for (auto _ : state) {
    bs::testkit::LibpngPicture picture;
    if (!bs::testkit::read_with_libpng(file, picture)) state.SkipWithError("libpng failed");
    benchmark::DoNotOptimize(picture.pixels);
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_PngDecode2048Libpng)->Unit(benchmark::kMillisecond);

void BM_PngEncode2048Ours(benchmark::State& state) {
  const bs::RgbaImage& image = sheet();
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = bs::encode_png(image);
    if (!bytes) state.SkipWithError(bytes.error().c_str());
    size = bytes->size();
    benchmark::DoNotOptimize(bytes);
  }
  // Here the counter is the encoder's output size, so a faster time can be weighed against a
  // larger file.
  state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PngEncode2048Ours)->Unit(benchmark::kMillisecond);

void BM_PngEncode2048Libpng(benchmark::State& state) {
  const bs::RgbaImage& image = sheet();
  std::size_t size = 0;
  for (auto _ : state) {
    // A fresh job for each pass starts with empty output; building its row table therefore counts
    // in libpng's time.
    LibpngWrite job = prepare_write(image);
    if (!libpng_encode(job)) state.SkipWithError("libpng failed");
    size = job.out.size();
    benchmark::DoNotOptimize(job.out);
  }
  state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PngEncode2048Libpng)->Unit(benchmark::kMillisecond);

}  // namespace
