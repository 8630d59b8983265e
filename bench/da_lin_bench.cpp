// Double Agent data: taking a file out of a 512 MB synthetic .lin whose name stands near the
// end, beside one memmem pass over the same bytes (goal: within 1.5 times, counter
// scan_over_memmem); and spreading one opaque corner pixel over pictures up to 1024 x 1024,
// about 2,000 passes at the largest size, whose time should grow linearly in the pixels.
#include <benchmark/benchmark.h>

#include <string.h>

#include <chrono>
#include <random>
#include <string_view>
#include <vector>

#include "dagent/colour_spread.h"
#include "dagent/lin_extract.h"
#include "testkit/lin_writer.h"

namespace {

constexpr std::string_view kName = "Ingredients_Tex.utx";
constexpr std::size_t kLinBytes = std::size_t{512} << 20;

// Noise over the letters and punctuation of path names, so that the scan meets many partial
// matches and "..\" starts, then the file's header and chunks in the last megabyte. The bytes
// live in memory only; nothing is written to the disk.
const std::vector<std::uint8_t>& big_lin() {
  static const std::vector<std::uint8_t> bytes = [] {
    const std::string_view alphabet = "._\\Ingredients_objTexusx0123456789ABCDEFX";
    std::vector<std::uint8_t> out(kLinBytes - (1 << 20));
    std::mt19937 random(512);
    for (auto& b : out) b = static_cast<std::uint8_t>(alphabet[random() % alphabet.size()]);
    std::vector<std::uint8_t> file(256 * 1024);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 31);
    const auto tail = bs::testkit::LinWriter()
                          .file(bs::testkit::whole_file("..\\Textures\\Ingredients_Tex.utx", file, 16 * 1024))
                          .build();
    out.insert(out.end(), tail.begin(), tail.end());
    out.resize(kLinBytes, 0);
    return out;
  }();
  return bytes;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DaLinScan512MB(benchmark::State& state) {
  const std::vector<std::uint8_t>& lin = big_lin();
  double scan_seconds = 0, memmem_seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const void* found = memmem(lin.data(), lin.size(), kName.data(), kName.size());
    memmem_seconds += seconds_since(start);
    benchmark::DoNotOptimize(found);

    start = std::chrono::steady_clock::now();
    auto file = bs::find_in_lin(lin, kName);
    const double elapsed = seconds_since(start);
    if (!file) state.SkipWithError(file.error().c_str());
    benchmark::DoNotOptimize(file);
    scan_seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["memmem_ms"] = memmem_seconds * 1e3 / runs;
  state.counters["scan_over_memmem"] = scan_seconds / memmem_seconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(lin.size()) * state.iterations());
}
BENCHMARK(BM_DaLinScan512MB)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SpreadColoursFromCorner(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  bs::RgbaImage start{std::vector<std::uint8_t>(std::size_t{side} * side * 4, 0), side, side};
  start.pixels[0] = 200;
  start.pixels[3] = 255;
  for (auto _ : state) {
    state.PauseTiming();
    bs::RgbaImage image = start;
    state.ResumeTiming();
    bs::spread_colours(image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetComplexityN(static_cast<std::int64_t>(side) * side);
  state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(side) * side,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpreadColoursFromCorner)->RangeMultiplier(2)->Range(128, 1024)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace
