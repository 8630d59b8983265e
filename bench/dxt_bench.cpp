// Both DXT1 compressors of the program beside two well-kept ones, stb_dxt (its high-quality
// and its default mode) and libsquish (its cluster fit), on the same pictures in one run:
// noise, smooth gradients, a normal map and a photo, each 1024² and 2048². Reported per
// benchmark: blocks per second (on one thread, but for the colour-true compressor's AllThreads
// runs, which share the picture over every hardware thread) and the PSNR of the decoded result
// over R, G, B (every result decoded by the program's own decoder).
//
// No goal is set for these figures (the map of the benchmarks, docs/architecture.md, names none):
// the run sets the program's compressors beside the references, for speed and quality alike. The
// colour-true compressor's speed over threads is measured in sheet_packing_bench.cpp
// (SheetDxt1SpeedUp).
//
// The photo is the PNG named by BS_BENCH_PHOTO, else the first of a few PNG photos that system
// packages install, mirrored and tiled at its own scale to fill the side; without any, a
// generated photo-like picture. The label of every photo benchmark names its source.
#include <benchmark/benchmark.h>
#include <squish.h>
#include <stb/stb_dxt.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bild/png.h"
#include "textur/dxt1_colour_true.h"
#include "textur/mip_decode.h"
#include "textur/mip_encode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using bs::RgbaImage;

// Photos that packages on these machines install; the first that loads is taken.
const char* const kPhotoCandidates[] = {
    "/usr/lib/python3/dist-packages/skimage/data/astronaut.png",
    "/usr/lib/google-cloud-sdk/platform/google_appengine/google/appengine/tools/java/jetty12/jetty-home/modules/demo.d/"
    "root/images/jetty-pic.png",
};

std::uint32_t next_random(std::uint32_t& seed) { return seed = seed * 1664525u + 1013904223u; }

RgbaImage blank(std::uint32_t side) { return RgbaImage{Bytes(std::size_t{side} * side * 4, 255), side, side}; }

std::uint8_t* at(RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  return &image.pixels[(std::size_t{y} * image.width + x) * 4];
}

std::uint8_t clamp_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

RgbaImage noise(std::uint32_t side) {
  RgbaImage image = blank(side);
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    for (int c = 0; c < 3; ++c) image.pixels[i + c] = static_cast<std::uint8_t>(next_random(seed) >> 24);
  return image;
}

RgbaImage gradients(std::uint32_t side) {
  RgbaImage image = blank(side);
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      const double u = double(x) / side, v = double(y) / side;
      std::uint8_t* p = at(image, x, y);
      p[0] = clamp_byte(255 * u);
      p[1] = clamp_byte(255 * v);
      p[2] = clamp_byte(127.5 + 127.5 * std::sin(6.0 * (u + v)) * std::cos(4.0 * (u - v)));
    }
  return image;
}

// Normals of a height field of overlapping bumps and ripples, 0..255 per axis.
RgbaImage normal_map(std::uint32_t side) {
  const auto height = [side](double x, double y) {
    const double u = x / side * 16, v = y / side * 16;
    return 3.0 * std::sin(u) * std::cos(v * 1.3) + 1.5 * std::sin(u * 3.1 + v * 2.3) + std::cos(std::hypot(u - 8, v - 8) * 2);
  };
  RgbaImage image = blank(side);
  const double scale = side / 64.0;
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      const double dx = (height(x + 1, y) - height(x - 1.0, y)) * scale, dy = (height(x, y + 1) - height(x, y - 1.0)) * scale;
      const double length = std::sqrt(dx * dx + dy * dy + 1);
      std::uint8_t* p = at(image, x, y);
      p[0] = clamp_byte(127.5 - 127.5 * dx / length);
      p[1] = clamp_byte(127.5 - 127.5 * dy / length);
      p[2] = clamp_byte(127.5 + 127.5 / length);
    }
  return image;
}

// Soft shaded shapes with hard edges and a little grain, for machines without a photo.
RgbaImage generated_photo(std::uint32_t side) {
  RgbaImage image = blank(side);
  std::uint32_t seed = 11;
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      const double u = double(x) / side, v = double(y) / side;
      const bool disc = std::hypot(u - 0.6, v - 0.4) < 0.25;
      const double grain = (next_random(seed) >> 28) - 7.5;
      std::uint8_t* p = at(image, x, y);
      p[0] = clamp_byte((disc ? 200 - 120 * v : 60 + 100 * u) + grain);
      p[1] = clamp_byte((disc ? 90 + 60 * u : 110 + 80 * v * v) + grain);
      p[2] = clamp_byte((disc ? 40 : 170 - 90 * v) + grain);
    }
  return image;
}

// The photo source and the picture made from it: mirrored tiles at the photo's own scale.
struct Photo {
  std::string source;
  RgbaImage picture;
};

Photo photo(std::uint32_t side) {
  std::vector<std::string> paths;
  if (const char* chosen = std::getenv("BS_BENCH_PHOTO")) paths.emplace_back(chosen);
  for (const char* path : kPhotoCandidates) paths.emplace_back(path);
  for (const std::string& path : paths) {
    if (!std::filesystem::exists(path)) continue;
    const auto source = bs::load_png_file(path);
    if (!source || source->width == 0 || source->height == 0) continue;
    RgbaImage image = blank(side);
    for (std::uint32_t y = 0; y < side; ++y)
      for (std::uint32_t x = 0; x < side; ++x) {
        const std::uint32_t tx = x % (2 * source->width), ty = y % (2 * source->height);
        const std::uint32_t sx = tx < source->width ? tx : 2 * source->width - 1 - tx;
        const std::uint32_t sy = ty < source->height ? ty : 2 * source->height - 1 - ty;
        const std::uint8_t* s = &source->pixels[(std::size_t{sy} * source->width + sx) * 4];
        std::copy(s, s + 3, at(image, x, y));
      }
    return {path, std::move(image)};
  }
  return {"generated", generated_photo(side)};
}

const Photo& picture(const std::string& kind, std::uint32_t side) {
  static std::map<std::pair<std::string, std::uint32_t>, Photo> made;
  auto found = made.find({kind, side});
  if (found == made.end()) {
    Photo p = kind == "photo" ? photo(side) : Photo{kind, kind == "noise" ? noise(side) : kind == "gradients" ? gradients(side) : normal_map(side)};
    found = made.emplace(std::pair{kind, side}, std::move(p)).first;
  }
  return found->second;
}

// Runs a compressor for one block at a time over the picture's 4 × 4 blocks.
Bytes per_block(const RgbaImage& image, const std::function<void(std::uint8_t* out, const std::uint8_t* rgba)>& one) {
  const std::uint32_t bw = image.width / 4, bh = image.height / 4;
  Bytes out(std::size_t{bw} * bh * 8);
  std::uint8_t block[64];
  for (std::uint32_t by = 0; by < bh; ++by)
    for (std::uint32_t bx = 0; bx < bw; ++bx) {
      for (std::uint32_t row = 0; row < 4; ++row)
        std::memcpy(block + row * 16, &image.pixels[((std::size_t{by} * 4 + row) * image.width + bx * 4) * 4], 16);
      one(&out[(std::size_t{by} * bw + bx) * 8], block);
    }
  return out;
}

using Compressor = std::function<Bytes(const RgbaImage&)>;

const std::map<std::string, Compressor>& compressors() {
  static const std::map<std::string, Compressor> all = {
      {"ColourTrueHue", [](const RgbaImage& i) { return bs::compress_dxt1(i, true, 1); }},
      {"ColourTruePlain", [](const RgbaImage& i) { return bs::compress_dxt1(i, false, 1); }},
      {"ColourTrueHueAllThreads", [](const RgbaImage& i) { return bs::compress_dxt1(i, true, 0); }},
      {"ColourTruePlainAllThreads", [](const RgbaImage& i) { return bs::compress_dxt1(i, false, 0); }},
      {"PrincipalAxis", [](const RgbaImage& i) { return bs::encode_texture_level(i, bs::TextureFormat::of(bs::TextureFormatTag::DXT1)).value(); }},
      {"StbHighQuality", [](const RgbaImage& i) { return per_block(i, [](std::uint8_t* o, const std::uint8_t* s) { stb_compress_dxt_block(o, s, 0, STB_DXT_HIGHQUAL); }); }},
      {"StbDefault", [](const RgbaImage& i) { return per_block(i, [](std::uint8_t* o, const std::uint8_t* s) { stb_compress_dxt_block(o, s, 0, STB_DXT_NORMAL); }); }},
      {"SquishClusterFit", [](const RgbaImage& i) { return per_block(i, [](std::uint8_t* o, const std::uint8_t* s) { squish::Compress(s, o, squish::kDxt1 | squish::kColourClusterFit); }); }},
  };
  return all;
}

double psnr(const RgbaImage& source, const Bytes& dxt1) {
  bs::TextureRecord record;
  record.format = bs::TextureFormat::of(bs::TextureFormatTag::DXT1);
  record.mips.push_back({dxt1, source.width, source.height, 0});
  const RgbaImage decoded = bs::decode_texture_level(record, 0).value();
  double squared = 0;
  for (std::size_t i = 0; i < source.pixels.size(); ++i)
    if (i % 4 != 3) squared += std::pow(double(source.pixels[i]) - decoded.pixels[i], 2);
  const double mse = squared / (source.pixels.size() / 4 * 3);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

void run(benchmark::State& state, const std::string& compressor, const std::string& kind, std::uint32_t side) {
  const Photo& p = picture(kind, side);
  const Compressor& compress = compressors().at(compressor);
  Bytes out;
  for (auto _ : state) {
    out = compress(p.picture);
    benchmark::DoNotOptimize(out.data());
  }
  const double blocks = double(side / 4) * (side / 4);
  state.counters["blocks/s"] = benchmark::Counter(blocks * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["PSNR"] = psnr(p.picture, out);
  if (kind == "photo") state.SetLabel("photo: " + p.source);
}

const bool registered = [] {
  for (const std::uint32_t side : {1024u, 2048u})
    for (const char* kind : {"noise", "gradients", "normal-map", "photo"})
      for (const auto& [name, compress] : compressors())
        benchmark::RegisterBenchmark(("Dxt1/" + name + "/" + kind + "/" + std::to_string(side)).c_str(),
                                     [name, kind, side](benchmark::State& s) { run(s, name, kind, side); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
  return true;
}();

}  // namespace
