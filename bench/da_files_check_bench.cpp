// The window's look at the linked Double Agent's files when it is activated: the full check,
// which reads Common.lin and CommonTex.lin whole and finds the package in each (once when the
// link is made, and then off the window's thread only after a file changed), beside the stamp
// of places, sizes and times that every activation takes on the window's thread. Common.lin is
// 512 MB here, about the size of the real one; its package stands at the end, behind noise over
// the letters of path names, so the scan meets many partial matches.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string_view>
#include <vector>

#include "auswahl/launcher_settings.h"
#include "testkit/da_content_game.h"
#include "testkit/temp_dir.h"

namespace {

constexpr std::size_t kCommonLinBytes = std::size_t{512} << 20;

struct LinkedDoubleAgent {
  bs::testkit::TempDir dir{"da-files-bench"};
  std::filesystem::path exe;

  LinkedDoubleAgent() {
    exe = bs::testkit::write_double_agent(dir.path());
    const auto tail = bs::testkit::da_common_lin(bs::testkit::da_common_parts());
    const std::string_view alphabet = "._\\Ingredients_objTexusx0123456789ABCDEFX";
    std::vector<char> noise(kCommonLinBytes - tail.size());
    std::mt19937 random(512);
    for (char& c : noise) c = alphabet[random() % alphabet.size()];
    std::ofstream out(exe.parent_path() / "Common.lin", std::ios::binary | std::ios::trunc);
    out.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
  }
};

LinkedDoubleAgent& linked() {
  static LinkedDoubleAgent instance;
  return instance;
}

void BM_DaFilesFullCheck512MB(benchmark::State& state) {
  const std::filesystem::path& exe = linked().exe;
  for (auto _ : state) {
    const bs::DoubleAgentFiles files = bs::find_double_agent_files(exe);
    if (files.common_lin != bs::DaFileState::found) state.SkipWithError("Common.lin was not found readable");
    benchmark::DoNotOptimize(files);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(kCommonLinBytes) * state.iterations());
}
BENCHMARK(BM_DaFilesFullCheck512MB)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DaFilesActivationStamp(benchmark::State& state) {
  const std::filesystem::path& exe = linked().exe;
  for (auto _ : state) {
    const bs::DoubleAgentFilesStamp stamp = bs::double_agent_files_stamp(exe);
    benchmark::DoNotOptimize(stamp);
  }
}
BENCHMARK(BM_DaFilesActivationStamp)->Unit(benchmark::kMicrosecond);

}  // namespace
