// Opening the game's container reads a directory of thousands of entries and indexes their
// names once; every lookup by trailing name afterwards is one hash lookup, not a walk.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "testkit/umd_builder.h"
#include "umd/umd_archive.h"

namespace {

constexpr int kEntries = 100'000;
constexpr int kLookups = 10'000;

const bs::testkit::Bytes& synthetic_container() {
  static const bs::testkit::Bytes file = [] {
    std::vector<bs::testkit::UmdDirectoryEntry> entries;
    entries.reserve(kEntries);
    for (int k = 0; k < kEntries; ++k)
      entries.push_back({fmt::format("Data\\Magma\\DataPC\\Folder{:03}\\Sub{}\\Entry_{:06}.usx", k % 500, k % 7, k),
                         static_cast<std::uint32_t>(16 * k), 16, 0});
    bs::testkit::Bytes out(16, 0);
    const auto directory = bs::testkit::umd_directory_bytes(entries);
    out.insert(out.end(), directory.begin(), directory.end());
    const auto footer = bs::testkit::umd_footer(16, static_cast<std::uint32_t>(out.size() + 20));
    out.insert(out.end(), footer.begin(), footer.end());
    return out;
  }();
  return file;
}

void BM_UmdOpenDirectory(benchmark::State& state) {
  const auto& file = synthetic_container();
  for (auto _ : state) {
    auto archive = bs::parse_umd_file(file);
    if (!archive || archive->entries.size() != kEntries) state.SkipWithError("directory did not read");
    benchmark::DoNotOptimize(archive);
  }
  state.counters["entries/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kEntries, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UmdOpenDirectory)->Unit(benchmark::kMillisecond);

void BM_UmdLookupTrailingName(benchmark::State& state) {
  const auto archive = bs::parse_umd_file(synthetic_container()).value();
  std::vector<std::string> wanted;
  for (int i = 0; i < kLookups; ++i) wanted.push_back(fmt::format("ENTRY_{:06}.usx", (i * 7919) % kEntries));
  for (auto _ : state) {
    for (const std::string& name : wanted) {
      auto found = bs::find_container_entry(archive, name);
      if (!found) state.SkipWithError("entry not found");
      benchmark::DoNotOptimize(found);
    }
  }
  state.counters["lookups/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kLookups, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UmdLookupTrailingName)->Unit(benchmark::kMillisecond);

}  // namespace
