// The strip weaver on sections of about 30,000 and 60,000 triangles: a regular grid, and the
// synthetic donor skin of the outfit fitting (capsules and spheres with seams, many short runs).
// One start tries up to 128 seeds with three rotations and a look-ahead of 40 steps each, all
// on the strip's last three indices, and a step with both a plain and a turning choice looks
// ahead 24 steps twice, so the time per triangle should stay flat as the section grows.
//
// Counters: triangles, strip indices per triangle and the time per triangle.
//
//   build/bench/bench/bs_bench --benchmark_filter=StripWeaving
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dasam/hautblock.h"
#include "samkopf/strip_weaving.h"
#include "testkit/synthetic_sam.h"

namespace {

std::vector<bs::StripTriangle> grid(std::size_t triangles) {
  const auto side = static_cast<std::uint16_t>(std::ceil(std::sqrt(static_cast<double>(triangles) / 2.0)));
  std::vector<bs::StripTriangle> out;
  const auto at = [&](int x, int y) { return static_cast<std::uint16_t>(y * (side + 1) + x); };
  for (int y = 0; y < side && out.size() < triangles; ++y) {
    for (int x = 0; x < side && out.size() < triangles; ++x) {
      out.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
      out.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    }
  }
  return out;
}

// The donor skin's triangles; its triangle count grows with the square of the detail (about
// 50,000 at 1.3).
std::vector<bs::StripTriangle> kit_body(std::size_t triangles) {
  const double detail = 1.3 * std::sqrt(static_cast<double>(triangles) / 50000.0);
  const auto donor = bs::read_hautblock(bs::testkit::hautblock_bytes(bs::testkit::synthetic_donor(detail)));
  std::vector<bs::StripTriangle> out;
  if (!donor) return out;
  for (const bs::HautTriangle& t : donor->triangles) out.push_back(t.corners);
  return out;
}

void weave(benchmark::State& state, const std::vector<bs::StripTriangle>& triangles) {
  std::vector<std::uint16_t> strip;
  for (auto _ : state) {
    strip.clear();
    bs::weave_triangle_strips(triangles, strip, 0, {}, {});
    benchmark::DoNotOptimize(strip.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles.size());
  state.counters["indices_per_triangle"] = static_cast<double>(strip.size()) / static_cast<double>(triangles.size());
  state.counters["per_triangle"] = benchmark::Counter(static_cast<double>(triangles.size()),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_StripWeavingGrid(benchmark::State& state) {
  const std::vector<bs::StripTriangle> triangles = grid(static_cast<std::size_t>(state.range(0)));
  weave(state, triangles);
}
BENCHMARK(BM_StripWeavingGrid)->Arg(30000)->Arg(60000)->Unit(benchmark::kMillisecond);

void BM_StripWeavingKitBody(benchmark::State& state) {
  const std::vector<bs::StripTriangle> triangles = kit_body(static_cast<std::size_t>(state.range(0)));
  weave(state, triangles);
}
BENCHMARK(BM_StripWeavingKitBody)->Arg(30000)->Arg(60000)->Unit(benchmark::kMillisecond);

}  // namespace
