// Looking entries up in the game's container. Opening it reads a directory of thousands of
// entries and indexes their names once; every lookup afterwards is one hash lookup, not a walk:
// - the directory is read at 10,000, 100,000 and 1,000,000 entries; the per-entry cost
//   (time_per_entry, in seconds) grows only slowly as the directory grows;
// - lookups by trailing name;
// - a rewrite replacing 5,000 of 100,000 entries (goal: well under a second), its replacements
//   found through the index;
// - 1,000 entries read by name from a directory read once and shared, beside reads that each
//   read the directory again (20 of them: each costs a whole directory read).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>
#include <map>

#include "testkit/files.h"
#include "testkit/temp_dir.h"
#include "testkit/umd_builder.h"
#include "umd/umd_archive.h"
#include "umd/umd_rewrite.h"

namespace {

constexpr int kLookups = 10'000;

std::string entry_name(int k) {
  return fmt::format("Data\\Magma\\DataPC\\Folder{:03}\\Sub{}\\Entry_{:06}.usx", k % 500, k % 7, k);
}

// A container of `count` entries of 16 bytes each, the data in directory order.
const bs::testkit::Bytes& synthetic_container(int count) {
  static std::map<int, bs::testkit::Bytes> files;
  auto [it, inserted] = files.try_emplace(count);
  if (!inserted) return it->second;
  std::vector<bs::testkit::UmdDirectoryEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  bs::testkit::Bytes out;
  out.reserve(static_cast<std::size_t>(count) * 16 + static_cast<std::size_t>(count) * 64);
  for (int k = 0; k < count; ++k) {
    entries.push_back({entry_name(k), static_cast<std::uint32_t>(out.size()), 16, 0});
    out.insert(out.end(), 16, static_cast<std::uint8_t>(k));
  }
  const auto dir_offset = static_cast<std::uint32_t>(out.size());
  const auto directory = bs::testkit::umd_directory_bytes(entries);
  out.insert(out.end(), directory.begin(), directory.end());
  const auto footer = bs::testkit::umd_footer(dir_offset, static_cast<std::uint32_t>(out.size() + 20));
  out.insert(out.end(), footer.begin(), footer.end());
  it->second = std::move(out);
  return it->second;
}

void BM_UmdOpenDirectory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto& file = synthetic_container(count);
  for (auto _ : state) {
    auto archive = bs::parse_umd_file(file);
    if (!archive || archive->entries.size() != static_cast<std::size_t>(count)) {
      state.SkipWithError("directory did not read");
    }
    benchmark::DoNotOptimize(archive);
  }
  const double entries = static_cast<double>(state.iterations()) * count;
  state.counters["entries/s"] = benchmark::Counter(entries, benchmark::Counter::kIsRate);
  state.counters["time_per_entry"] =
      benchmark::Counter(entries, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UmdOpenDirectory)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_UmdLookupTrailingName(benchmark::State& state) {
  constexpr int kEntries = 100'000;
  const auto archive = bs::parse_umd_file(synthetic_container(kEntries)).value();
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

// The container written to disk once per benchmark.
struct ContainerOnDisk {
  bs::testkit::TempDir dir{"umd-bench"};
  std::filesystem::path path = dir.path() / "dynamic-pc.umd";
  explicit ContainerOnDisk(int count) { bs::testkit::write_file(path, synthetic_container(count)); }
};

void BM_UmdRewrite5000Of100000(benchmark::State& state) {
  constexpr int kEntries = 100'000;
  constexpr int kReplaced = 5'000;
  const ContainerOnDisk container(kEntries);
  const auto archive = bs::read_umd_directory(container.path).value();
  const std::vector<std::uint8_t> data(24, 0x5A);
  std::vector<bs::UmdReplacement> replacements;
  for (int k = 0; k < kReplaced; ++k) replacements.push_back({entry_name((k * 7919) % kEntries), data});
  const auto output = container.dir.path() / "rebuilt.umd";
  for (auto _ : state) {
    if (!bs::write_umd_container(archive, replacements, output)) state.SkipWithError("rewrite failed");
  }
  state.counters["replacements"] = kReplaced;
}
BENCHMARK(BM_UmdRewrite5000Of100000)->Unit(benchmark::kMillisecond);

// Reads of entries by name: through the directory read once, or each reading it again.
void read_named(benchmark::State& state, bool shared) {
  constexpr int kEntries = 100'000;
  const int kReads = static_cast<int>(state.range(0));
  const ContainerOnDisk container(kEntries);
  std::vector<std::string> wanted;
  for (int i = 0; i < kReads; ++i) wanted.push_back(fmt::format("Entry_{:06}.usx", (i * 7919) % kEntries));
  for (auto _ : state) {
    if (shared) {
      const auto archive = bs::read_umd_directory(container.path).value();
      for (const std::string& name : wanted) {
        if (!bs::read_umd_entry_named(archive, name)) state.SkipWithError("entry not read");
      }
    } else {
      for (const std::string& name : wanted) {
        if (!bs::read_umd_entry_named(container.path, name)) state.SkipWithError("entry not read");
      }
    }
  }
  state.counters["reads/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kReads, benchmark::Counter::kIsRate);
}
void BM_UmdReadNamedSharedDirectory(benchmark::State& state) { read_named(state, true); }
BENCHMARK(BM_UmdReadNamedSharedDirectory)->Arg(1'000)->Unit(benchmark::kMillisecond);
void BM_UmdReadNamedDirectoryEachTime(benchmark::State& state) { read_named(state, false); }
BENCHMARK(BM_UmdReadNamedDirectoryEachTime)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
