// The mesh rounding on skinned cylinders of 5,000, 20,000 and 60,000 vertices. Every level is one
// pass over all triangles with hash lookups, so its time should grow linearly with the vertex
// count; Google Benchmark fits the growth of the one-level runs. The 20,000-vertex mesh also runs
// two levels: the second level's time is the two-level time less the one-level time.
//
// Each cylinder has 40 columns of 9 degrees at radius 50, rows 1 apart, its lower rows hang on
// bone 1 and the upper ones on bone 2 (so the joint check runs), and a fortieth of its vertex
// rows may be rounded: one level then adds about a fifth of the vertex count, and the 60,000-
// vertex mesh stays below the 16-bit vertex limit. Both levels split ring edges on their own
// (the second level's still bulge by more than 0.035).
//
// Counters: vertices before and after, the time per input vertex and per level, and the
// growth of the resident-set peak during one call (freed memory handed back to the system first).
//
//   build/bench/bench/bs_bench --benchmark_filter=MeshRounding
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "peak_memory.h"
#include "skelett/mesh_rounding.h"
#include "testkit/skinned_surfaces.h"

namespace {

bs::RoundingInput bench_cylinder(std::size_t rows) {
  bs::testkit::SkinnedSheet sheet;
  sheet.columns = 40;
  sheet.rows = rows;
  sheet.radius = 50;
  sheet.angle_step = 9;
  sheet.closed = true;
  sheet.rounded_rows = (rows + 1) / 40;
  sheet.joint_row = rows / 2;
  return bs::testkit::skinned_sheet(sheet);
}

// The resident-set growth of one rounding, in MiB.
double rounding_peak_mib(const bs::RoundingInput& input, const bs::RoundingParams& params) {
  malloc_trim(0);
  bs::bench::reset_peak_rss();
  const double before = bs::bench::current_rss_mib();
  auto result = bs::round_mesh(input, params);
  benchmark::DoNotOptimize(result);
  return bs::bench::peak_rss_mib() - before;
}

void run_rounding(benchmark::State& state, std::uint64_t levels) {
  const bs::RoundingInput input = bench_cylinder(static_cast<std::size_t>(state.range(0)));
  bs::RoundingParams params;
  params.levels = levels;
  std::size_t out_vertices = 0;
  std::size_t done_levels = 0;
  for (auto _ : state) {
    auto result = bs::round_mesh(input, params);
    if (!result) {
      state.SkipWithError(bs::fmt_rounding_error(result.error()).c_str());
      return;
    }
    out_vertices = result->vertices.size();
    done_levels = result->level_stats.size();
    benchmark::DoNotOptimize(result);
  }
  if (done_levels != levels) state.SkipWithError("a level split nothing");
  const auto vertices = static_cast<benchmark::IterationCount>(input.vertices.size());
  state.SetComplexityN(vertices);
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["vertices_out"] = static_cast<double>(out_vertices);
  state.counters["time_per_vertex"] = benchmark::Counter(static_cast<double>(vertices),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
  state.counters["time_per_level"] =
      benchmark::Counter(static_cast<double>(levels), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
  state.counters["peak_rss_growth_MiB"] = rounding_peak_mib(input, params);
}

// Rows 121, 487 and 1,462 give 5,002, 20,008 and 59,983 vertices.
void BM_MeshRoundingOneLevel(benchmark::State& state) { run_rounding(state, 1); }
BENCHMARK(BM_MeshRoundingOneLevel)->Arg(121)->Arg(487)->Arg(1462)->Unit(benchmark::kMillisecond)->Complexity();

void BM_MeshRoundingTwoLevels(benchmark::State& state) { run_rounding(state, 2); }
BENCHMARK(BM_MeshRoundingTwoLevels)->Arg(487)->Unit(benchmark::kMillisecond);

}  // namespace
