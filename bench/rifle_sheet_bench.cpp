// The high-detail rifle's sheet bake: one sheet of 1024² and 4096² texels covered to about 60 %
// by square islands, shaded procedurally (kind 0 with its decorations) or from picture set 3
// (nine colour taps per texel), with texels per second and the peak bytes per texel beside the
// estimate (the baker's bytes plus the slope buffer). Beside it, the weld and the edge records
// of a part of a million triangles.
//
//   build/bench/bench/bs_bench --benchmark_filter='RifleSheet|RifleEdges'
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "peak_memory.h"
#include "neuwaffen/rifle_sheet_bake.h"

namespace {

using namespace bs;

// 2 × 32 × 32 triangles in square islands over the sheet, the model a 40 × 40 plate facing +y
// across the frame's decorated region.
RiflePart island_part(PartKind kind, std::uint8_t image_set) {
  RiflePart part;
  const float cell = 1.0f / 32;
  const auto corner = [](float u, float v) { return TexCoord{u, v}; };
  for (int row = 0; row < 32; ++row)
    for (int column = 0; column < 32; ++column) {
      const float u0 = column * cell, v0 = row * cell, u1 = u0 + 0.78f * cell, v1 = v0 + 0.78f * cell;
      for (const auto& uv : {std::array{corner(u0, v0), corner(u1, v0), corner(u1, v1)},
                             std::array{corner(u0, v0), corner(u1, v1), corner(u0, v1)}}) {
        PartTriangle t;
        t.uv = uv;
        t.group = static_cast<std::uint32_t>(row * 32 + column);
        t.kind = kind;
        RifleTriangleDetail detail;
        detail.image_set = image_set;
        for (std::size_t k = 0; k < 3; ++k) {
          t.position[k] = {uv[k].u * 40 - 20, 0, 10 - uv[k].v * 20};
          t.normal[k] = {0, 1, 0};
          detail.detail_uv[k] = {(uv[k].u - u0) / cell, (uv[k].v - v0) / cell};
        }
        part.triangles.push_back(t);
        part.details.push_back(detail);
      }
    }
  return part;
}

RgbImage noise_picture(std::uint32_t side, std::uint32_t seed) {
  RgbImage picture{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 3)};
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::uint8_t& byte : picture.pixels) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return picture;
}

RifleData bench_rifle(std::uint32_t size, bool pictures) {
  RifleData rifle;
  for (RiflePart& part : rifle.parts) part.skip_bake = true;
  rifle.parts[0] = pictures ? island_part(2, 3) : island_part(0, kNoImageSet);
  rifle.sheets[0] = {"FN2000_SAM_Frame", size, static_cast<float>(size) / 40};
  for (std::uint32_t s = 0; s < kRifleImageSetCount; ++s)
    rifle.image_sets[s] = {noise_picture(256, s), noise_picture(256, s + 10), noise_picture(256, s + 20)};
  rifle.finish = 4;
  return rifle;
}

void RifleSheetBake(benchmark::State& state) {
  const auto size = static_cast<std::uint32_t>(state.range(0));
  const RifleData rifle = bench_rifle(size, state.range(1) != 0);
  double growth_mib = 0;
  for (auto _ : state) {
    const double before = bench::current_rss_mib();
    bench::reset_peak_rss();
    auto sheets = build_rifle_sheet(rifle, 0);
    growth_mib = std::max(growth_mib, bench::peak_rss_mib() - before);
    benchmark::DoNotOptimize(sheets);
  }
  const double texels = double(size) * size;
  state.counters["texels/s"] =
      benchmark::Counter(texels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_B/texel"] = growth_mib * (1 << 20) / texels;
  state.counters["estimate_B/texel"] = static_cast<double>(kRifleBakeBytesPerTexel);
}
BENCHMARK(RifleSheetBake)
    ->ArgNames({"size", "pictures"})
    ->ArgsProduct({{1024, 4096}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A closed-looking surface of about a million triangles: a 708 × 708 grid of quads, every inner
// edge shared by two triangles, folded along every 8th column so that creases are found.
std::vector<PartTriangle> folded_grid() {
  constexpr int kSide = 708;
  const auto at = [](int i, int j) {
    const float x = static_cast<float>(i) * 0.05f;
    const float fold = (i / 8) % 2 == 0 ? static_cast<float>(i % 8) : static_cast<float>(8 - i % 8);
    return Vec3{x, static_cast<float>(j) * 0.05f, fold * 0.05f};
  };
  std::vector<PartTriangle> triangles;
  triangles.reserve(std::size_t{2} * kSide * kSide);
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j) {
      PartTriangle a;
      a.position = {at(i, j), at(i + 1, j), at(i + 1, j + 1)};
      a.normal = {Vec3{0, 0, 1}, Vec3{0, 0.6f, 0.8f}, Vec3{0, 0, 1}};
      PartTriangle b = a;
      b.position = {at(i, j), at(i + 1, j + 1), at(i, j + 1)};
      triangles.push_back(a);
      triangles.push_back(b);
    }
  return triangles;
}

void RifleEdges(benchmark::State& state) {
  const std::vector<PartTriangle> triangles = folded_grid();
  const bool records = state.range(0) != 0;
  for (auto _ : state) {
    if (records) {
      benchmark::DoNotOptimize(rifle_edge_records(triangles));
    } else {
      benchmark::DoNotOptimize(weld_part_vertices(triangles));
    }
  }
  state.counters["triangles"] = static_cast<double>(triangles.size());
}
BENCHMARK(RifleEdges)->ArgName("records")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
