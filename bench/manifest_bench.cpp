// A manifest line of tens of thousands of path levels is refused from its text alone: the time
// to verify grows with the length of the line, not with its square (once it took minutes).
#include <benchmark/benchmark.h>

#include <string>

#include "spindel/default_services.h"
#include "spindel/status.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"

static void BM_VerifyManifestWithOneDeepEntry(benchmark::State& state) {
  bs::testkit::TempDir dir("manifest-bench");
  const auto root = bs::testkit::make_game_folder(dir.path() / "game");
  std::string deep = "System";
  for (std::int64_t i = 0; i < state.range(0); ++i) deep += "\\a";
  deep += "\\x.dll";
  bs::testkit::write_text(bs::testkit::game_path(root, "System\\BriscaSpindle\\install.ini"),
                          "[install]\r\nversion=2.01\r\n[files]\r\n" + deep + "=created,00\r\n[content]\r\n1=" + deep +
                              "\r\n");
  const bs::StatusServices services = bs::default_status_services();
  for (auto _ : state) benchmark::DoNotOptimize(bs::verify_installation(root, services));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_VerifyManifestWithOneDeepEntry)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();
