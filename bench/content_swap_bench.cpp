// Many earlier content files: the rebuild that sets them aside (a selection with nothing to build,
// so every one of them is set aside and goes) and the removal of everything, with 2,000 to 20,000
// files in 20 folders, recorded with their digests as a build records them (the removal's plan
// and its look for the user's files each prove every file the tool's). The time per file stays
// flat when nothing is quadratic in their number
// (the rebuild once compared every earlier file with every other, 375 s for 20,000 under the
// sanitizers). Under Wine, where a look for a name that is not there reads its whole folder,
// bs_content_swap_timing times the same (bench/content_swap_timing_win32.cpp).
#include <benchmark/benchmark.h>

#include "testkit/temp_dir.h"

#include "earlier_content.h"

namespace {

constexpr std::size_t kFolders = 20;

template <bool (*run)(const std::filesystem::path&),
          bs::bench::ContentRecordKind kind = bs::bench::ContentRecordKind::stamped>
void time_with_earlier_content(benchmark::State& state) {
  bs::testkit::TempDir dir("content-swap-bench");
  const std::filesystem::path root = dir.path() / "game";
  const auto files = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    bs::bench::make_game_with_earlier_content(root, files, kFolders, kind);
    state.ResumeTiming();
    if (!run(root)) state.SkipWithError("the run failed");
  }
  state.counters["per_file"] =
      benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  state.SetComplexityN(state.range(0));
}

void BM_RebuildSettingAsideEarlierContent(benchmark::State& state) {
  time_with_earlier_content<bs::bench::rebuild_without_content>(state);
}
// The manifest records every file's digest with its size and time, as a build does: the removal
// proves each file the tool's by a look at its size and time, never reading it.
void BM_UninstallManyContentFiles(benchmark::State& state) {
  time_with_earlier_content<bs::bench::uninstall_everything>(state);
}
// The digests alone, as the version before recorded them: each file is read once.
void BM_UninstallManyContentFilesByDigestsAlone(benchmark::State& state) {
  time_with_earlier_content<bs::bench::uninstall_everything, bs::bench::ContentRecordKind::digested>(state);
}

}  // namespace

BENCHMARK(BM_RebuildSettingAsideEarlierContent)
    ->Arg(2000)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();
BENCHMARK(BM_UninstallManyContentFiles)
    ->Arg(2000)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();
BENCHMARK(BM_UninstallManyContentFilesByDigestsAlone)
    ->Arg(2000)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();
